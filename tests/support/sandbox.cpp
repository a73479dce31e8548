#include "support/sandbox.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_handle.h"

namespace tolvane::testing {

// Error 2 is "no such file" on both systems (ENOENT, ERROR_FILE_NOT_FOUND).
std::string NoSuchFileText() { return platform::ErrorMessage(2); }

void Sandbox::SetUp() {
  // A name nobody else holds: create_directory fails on one that exists, and another is drawn.
  static std::mt19937_64 draw{std::random_device{}()};
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
    const std::filesystem::path name = temporary / ("tolvane-test-" + std::to_string(draw()));
    if (std::filesystem::create_directory(name)) root_ = std::filesystem::canonical(name);
  }
  ASSERT_FALSE(root_.empty()) << "no test folder in " << temporary;
}

namespace {

// Removes a tree as far as it can, each entry once; false when something stayed. (libstdc++'s
// remove_all for mingw-w64 loops for ever on a file it cannot remove, as one that a script a test
// started under wine still holds.)
bool RemoveTree(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
         it.increment(error)) {
      entries.push_back(it->path());
    }
    for (const std::filesystem::path& entry : entries) RemoveTree(entry);
  }
  return std::filesystem::remove(path, error) || !std::filesystem::exists(path, error);
}

}  // namespace

void Sandbox::TearDown() {
  if (!previous_directory_.empty()) std::filesystem::current_path(previous_directory_);
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
  // A program a test started may still hold a file for a moment; what stays after that is left.
  for (int attempt = 0; attempt < 10 && !RemoveTree(root_); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void Sandbox::EnterSandbox() {
  if (previous_directory_.empty()) previous_directory_ = std::filesystem::current_path();
  std::filesystem::current_path(root_);
}

void Sandbox::WriteFile(std::string_view relative, std::string_view content) const {
  const std::filesystem::path path = Path(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string Sandbox::ReadFile(std::string_view relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tolvane::testing
