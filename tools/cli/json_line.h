#pragma once
// One JSON object a line, for the scripts and programs that read a tool's output: every text is
// UTF-8 and escaped as JSON wants it, whatever bytes it came with (a server names its files as it
// likes), so that each line parses. Main thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::cli {

// A text longer than this is cut at a character and ends with "…": no line grows without bound.
inline constexpr std::size_t kLongestJsonText = 64 * 1024;

// `text` as a JSON string, quotes included: `"`, `\` and control characters escaped, every byte
// that is no part of a well-formed UTF-8 character replaced with U+FFFD, cut at kLongestJsonText.
std::string JsonString(std::string_view text);

class JsonLine {
 public:
  // The members in their order; `key` is the program's own, never escaped.
  JsonLine& Add(std::string_view key, std::string_view text);
  JsonLine& Add(std::string_view key, std::int64_t number);
  // A number when there is one, else null.
  JsonLine& Add(std::string_view key, std::optional<std::int64_t> number);
  JsonLine& AddNull(std::string_view key);

  // The object, without its line break.
  std::string Text() const { return text_ + "}"; }
  // The object and a line break, flushed: a reader has each line as it comes.
  void WriteTo(std::FILE* out) const;

 private:
  void Key(std::string_view key);

  std::string text_ = "{";
};

}  // namespace tolvane::cli
