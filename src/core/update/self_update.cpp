// The worker's self step: a changed updater executable is fetched, checked and handed to the
// replacement script, which ends this process and starts the new copy.

#include "platform/files.h"
#include "platform/self_replace.h"
#include "update/files_thread.h"
#include "update/md5.h"
#include "update/status_texts.h"
#include "update/update_script.h"
#include "util/local_path.h"
#include "util/misc.h"
#include "util/run_program.h"

namespace tolvane {

// Only a plain file name may reach the script, where it stands unquoted in commands.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) <= 32) return false;
    if (std::string_view("\\/:*?\"<>|&^%").find(c) != std::string_view::npos) return false;
  }
  return true;
}

void GFilesThread::CheckSelf(const std::string& entry) {
  if (entry.empty()) return;
  const std::vector<std::string> fields = SplitFields(entry, "|");
  const std::string& name = FieldAt(fields, 2);
  const std::string& digest = FieldAt(fields, 1);
  if (!IsPlainFileName(name)) return;
  const std::string updater = BaseDir + LocalName(name);
  if (DigestToHex(FileMD5(updater)) == digest) return;
  if (!FetchToFile(UpdatesUrl + PercentEncode(name) + ".bz2", updater + ".bz2")) return;

  const std::string new_copy = updater + ".New";
  try {
    ExtractBz2File(updater + ".bz2", new_copy);
    if (DigestToHex(FileMD5(new_copy)) != digest) {
      platform::RemoveFile(new_copy);
      StatusText = texts::kUpdateFailed;
      ShowStatus();
      return;
    }
    WriteUpdateScript(LocalName(name));
    RunProgram(BaseDir + platform::kUpdateScriptName);
  } catch (const std::exception&) {
    StatusText = texts::kUpdateFailed;
    ShowStatus();
    if (platform::FileExists(new_copy)) platform::RemoveFile(new_copy);
  }
}

}  // namespace tolvane
