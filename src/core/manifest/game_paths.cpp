#include "manifest/game_paths.h"

#include <algorithm>
#include <string>

#include "platform/path.h"
#include "util/misc.h"

namespace tolvane {

bool LeavesGameFolder(std::string_view path) {
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 32) return true;
  }
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) return true;
  if (path.find(':') != std::string_view::npos) return true;
  // Every line of a manifest passes here: its parts are looked at where they lie.
  bool up = false;
  EachFieldFromEnd(path, "\\/", [&up](std::string_view part) {
    up = part == "..";
    return !up;
  });
  return up;
}

std::string LocalFileKey(std::string_view path) {
  std::string key;
  for (const std::string& part : SplitFields(path, "\\/")) {
    if (part.empty() || part == ".") continue;
    if (!key.empty()) key += '/';
    for (const char c : part) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF)) {
        key += static_cast<char>(byte + 0x20);
      } else if (byte == 0xA8) {  // Ё
        key += static_cast<char>(0xB8);
      } else {
        key += c;
      }
    }
  }
  return key;
}

namespace {

bool NamesBeside(const std::string& a, const std::string& b) {
  static const std::string kDownloadResume =
      std::string(kDownloadSuffix) + std::string(kResumeSuffix);
  for (const std::string_view suffix :
       {kFreshSuffix, kDownloadSuffix, std::string_view(kDownloadResume)}) {
    if (a.size() == b.size() + suffix.size() && a.compare(0, b.size(), b) == 0 &&
        a.compare(b.size(), suffix.size(), suffix) == 0) {
      return true;
    }
  }
  return false;
}

// True when `path` ends in the download suffix, in any case.
bool HasDownloadSuffix(std::string_view path) {
  if (path.size() < kDownloadSuffix.size()) return false;
  const std::string_view end = path.substr(path.size() - kDownloadSuffix.size());
  return std::equal(end.begin(), end.end(), kDownloadSuffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 0x20) : a) == b;
  });
}

}  // namespace

bool MayShareFiles(std::string_view a, std::string_view b) {
  const std::string key_a = LocalFileKey(a);
  const std::string key_b = LocalFileKey(b);
  return key_a == key_b || NamesBeside(key_a, key_b) || NamesBeside(key_b, key_a);
}

void ListedFiles::Add(const std::vector<manifest::FileLine>& lines) {
  for (const manifest::FileLine& line : lines) {
    if (line.entry && HasDownloadSuffix(line.entry->path))
      keys_.insert(LocalFileKey(line.entry->path));
  }
}

bool ListedFiles::Contains(std::string_view path) const {
  return keys_.contains(LocalFileKey(path));
}

}  // namespace tolvane
