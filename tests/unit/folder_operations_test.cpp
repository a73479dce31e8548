/*
 * Exercises two helpers on a real sandbox folder: one starts a program from its own folder, the
 * other deletes a folder tree. The run tests make the sandbox the current folder first, then judge
 * the result by where the process ends up and by a mark file that the started script writes. The
 * delete test looks at what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "support/stand_in_script.h"
#include "util/delete_folder.h"
#include "util/errors.h"
#include "util/run_program.h"

namespace tolvane {
namespace {

class FolderOperations : public testing::Sandbox {};

TEST_F(FolderOperations, RunProgramStartsTheProgramInItsOwnFolder) {
  EnterSandbox();
  const testing::StandInScript script = testing::FolderMarkScript("patch", "started.txt");
  const std::string folder = "client folder";
  WriteFile(folder + "/" + script.name, script.content);
  // Settings spell folders the Windows way; a backslash is a separator on every platform.
  RunProgram(Root() + "/" + folder + "\\" + script.name);
  EXPECT_EQ(std::filesystem::current_path(), Path(folder));
  // The mark may appear after RunProgram has returned, so it is awaited before it is read.
  ASSERT_TRUE(testing::WaitForFile(Path(folder + "/started.txt")));
  EXPECT_EQ(testing::MarkedFolder(ReadFile(folder + "/started.txt")), Path(folder).string());
}

TEST_F(FolderOperations, RunProgramInAMissingFolderRaisesTheIOErrorAndStartsNothing) {
  EnterSandbox();
  const testing::StandInScript script = testing::FolderMarkScript("patch", "started.txt");
  // The script does exist in the sandbox root, so a start by bare name after the failed folder
  // change would leave started.txt here.
  WriteFile(script.name, script.content);
  EXPECT_THROW(RunProgram(Root() + "/missing/" + script.name), EInOutError);
  EXPECT_EQ(std::filesystem::current_path().string(), Root());
  EXPECT_FALSE(std::filesystem::exists(Path("started.txt")));
}

TEST_F(FolderOperations, DeleteFolderRemovesTheTreeAndIgnoresAMissingOne) {
  WriteFile("backup/a/b/c.dat", "c");
  WriteFile("backup/d.dat", "d");
  WriteFile("keep.dat", "k");
  DeleteFolder(Path("backup").string());
  EXPECT_FALSE(std::filesystem::exists(Path("backup")));
  EXPECT_TRUE(std::filesystem::exists(Path("keep.dat")));
  DeleteFolder(Path("backup").string());
  DeleteFolder(Path("keep.dat").string());  // a file is no folder: left alone
  EXPECT_TRUE(std::filesystem::exists(Path("keep.dat")));
}

}  // namespace
}  // namespace tolvane
