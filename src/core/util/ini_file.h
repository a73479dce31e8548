#pragma once
// INI files read and written the way the Windows private-profile functions do it: section and key
// names match without regard to case, blanks around a value are dropped, a value is at most 2047
// characters, and a write changes one line in place and keeps every other line as it was.
// Used for `_settings.ini` and for the game's own option file. Main thread only.

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

class IniDocument {
 public:
  static constexpr std::size_t kMaxValueLength = 2047;

  explicit IniDocument(std::string text = {}) : text_(std::move(text)) {}

  // The file's content, or nothing when it does not exist or cannot be read.
  static std::optional<IniDocument> Load(const std::string& path);

  // The value of the first `key` in the first `section`; nothing when either is absent.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;

  // Replaces the key's value in place, or adds the key at the end of the section, or adds the
  // section at the end of the text.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Writes one key into the INI file at `path`, creating the file when it is missing. The file is
// replaced as a whole, so it is never left half-written. Throws EIniFileException when refused.
void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace tolvane
