// The manifest reader on any bytes: every section and value is read within the reader's caps, or
// refused with a reason; a line that comes out is trimmed and within the line cap; and a section
// the reader finds by its index is the one a plain reading from the start finds.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "manifest/entries.h"
#include "manifest/manifest_reader.h"
#include "texts/failure_reasons.h"

namespace {

// The reader takes a file: each input is written to this process's own, removed at its exit.
struct InputFile {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tolvane-fuzz-manifest-" + std::to_string(::getpid())))
                               .string();
  ~InputFile() { std::remove(path.c_str()); }
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The section as the format defines it, read in the plainest way: lines end at LF, CRs are
// dropped, Ctrl-Z ends the file, lines are trimmed of bytes 0 to 32; the section runs from the
// first line that is its opening tag to its closing tag; "FAIL" when it is unclosed or empty.
std::vector<std::string> PlainSection(const std::uint8_t* data, std::size_t size,
                                      const std::string& name) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size && data[i] != 0x1a; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else if (data[i] != '\r') {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<std::string> section;
  bool inside = false;
  for (std::string& line : lines) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
    while (begin < end && static_cast<unsigned char>(line[begin]) <= 32) ++begin;
    line = line.substr(begin, end - begin);
    if (!inside) {
      inside = line == "[" + name + "]";
    } else if (line == "[/" + name + "]") {
      return section.empty() ? std::vector<std::string>{"FAIL"} : section;
    } else if (!line.empty()) {
      section.push_back(line);
    }
  }
  return {"FAIL"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const InputFile input;
  if (std::FILE* file = std::fopen(input.path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  tolvane::ManifestReader manifest(input.path);
  for (const char* section : {"settings", "hosts", "self", "files_critical", "files_normal"}) {
    try {
      const std::vector<std::string> lines = manifest.ReadSection(section);
      Check(!lines.empty() && lines.size() <= tolvane::ManifestReader::kMaxSectionLines);
      Check(lines == PlainSection(data, size, section));
      for (const std::string& line : lines) {
        Check(!line.empty() && line.size() <= tolvane::ManifestReader::kMaxLineLength);
        Check(static_cast<unsigned char>(line.front()) > 32 &&
              static_cast<unsigned char>(line.back()) > 32);
        // What the publisher would write of a file line reads back as the same file.
        const std::optional<tolvane::manifest::FileEntry> entry =
            tolvane::manifest::ParseFileLine(line);
        if (entry && entry->download_size) {
          const std::optional<tolvane::manifest::FileEntry> again =
              tolvane::manifest::ParseFileLine(entry->Line());
          Check(again && again->path == entry->path && again->digest == entry->digest &&
                again->download_size == entry->download_size);
        }
      }
    } catch (const tolvane::ERunFailure&) {
      // A line or a section past its cap: the run would end with this reason.
    }
  }
  try {
    manifest.ReadValue("settings", "Rev");
  } catch (const tolvane::ERunFailure&) {
  }
  return 0;
}
