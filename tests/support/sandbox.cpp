#include "support/sandbox.h"

#include <fstream>
#include <iterator>
#include <random>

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

void Sandbox::TearDown() {
  if (!previous_directory_.empty()) std::filesystem::current_path(previous_directory_);
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(root_, ignored);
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
