#pragma once
// A fresh temporary folder per test, removed afterwards. `EnterSandbox` also makes it the current
// directory (the launcher works relative to it) and restores the previous one at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace tolvane::testing {

// The system's own text for a missing file, as the I/O errors carry it.
std::string NoSuchFileText();

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void EnterSandbox();
  std::filesystem::path Path(std::string_view relative) const {
    return root_ / platform::FromPlatformName(relative);
  }
  std::string Root() const { return root_.string(); }

  void WriteFile(std::string_view relative, std::string_view content) const;
  std::string ReadFile(std::string_view relative) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path previous_directory_;
};

}  // namespace tolvane::testing
