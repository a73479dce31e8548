#include "util/file_io.h"

#include <cstdio>
#include <memory>

#include "platform/files.h"

namespace tolvane {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool WriteAndClose(FileHandle file, std::string_view content) {
  const bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  char buffer[64 * 1024];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) out.append(buffer, count);
  return std::ferror(file.get()) == 0;
}

bool WriteWholeFile(const std::string& path, std::string_view content) {
  FileHandle file(std::fopen(path.c_str(), "wb"));
  return file && WriteAndClose(std::move(file), content);
}

bool ReplaceFileContent(const std::string& path, std::string_view content) {
  const std::string temporary = path + ".tmp";
  if (WriteWholeFile(temporary, content) && platform::RenameOnto(temporary, path)) return true;
  platform::RemoveFile(temporary);
  return false;
}

}  // namespace tolvane
