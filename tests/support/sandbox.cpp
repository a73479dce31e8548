#include "support/sandbox.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace tolvane::testing {

void Sandbox::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  ASSERT_NE(::mkdtemp(name.data()), nullptr);
  root_ = std::filesystem::canonical(name.data());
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
