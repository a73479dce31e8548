// The worker's self step: a changed updater executable is fetched, checked and handed to the
// replacement script, which ends this process and starts the new copy.

#include "codec/md5.h"
#include "manifest/entries.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/self_replace.h"
#include "run/files_thread.h"
#include "run/update_script.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "util/cp1251.h"
#include "util/integer.h"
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
  const std::optional<manifest::FileEntry> self = manifest::ParseFileLine(entry);
  if (!self) throw EListError(2);  // the path is the line's third field from its end
  const std::string& name = self->path;
  const std::string& digest = self->digest;
  if (!IsPlainFileName(name)) return;
  const std::string updater = BaseDir + LocalName(name);
  if (DigestToHex(FileMD5(updater)) == digest) return;
  const std::string url = UpdatesUrl + PercentEncode(name) + ".bz2";
  const std::optional<std::int64_t> size = self->download_size;
  if (!FetchToFile(url, updater + ".bz2", size.value_or(-1))) {
    ReportFailure(last_fetch_too_long_ ? reasons::TooLong(name, url, *size)
                                       : reasons::FileNotFetched(name, url, last_fetch_failure_));
    return;
  }

  const std::string new_copy = updater + ".New";
  try {
    ExtractBz2File(updater + ".bz2", new_copy);
    const std::string actual = DigestToHex(FileMD5(new_copy));
    if (actual != digest) {
      platform::RemoveFile(new_copy);
      StatusText = texts::kUpdateFailed;
      ShowStatus();
      ReportFailure(reasons::DigestMismatch(name, actual, digest));
      return;
    }
    if (!SelfByScript) {
      InstallNewSelf(name, new_copy, updater);
      return;
    }
    WriteUpdateScript(LocalName(name));
    RunProgram(BaseDir + platform::kUpdateScriptName);
  } catch (const std::exception& error) {
    StatusText = texts::kUpdateFailed;
    ShowStatus();
    if (platform::FileExists(new_copy)) platform::RemoveFile(new_copy);
    const auto* limit = dynamic_cast<const EExtractionLimit*>(&error);
    ReportFailure(limit != nullptr ? reasons::DiskReserveReached(name, limit->limit)
                                   : reasons::SelfNotUpdated(error.what()));
  }
}

// The checked copy takes the old one's place in one step and stays startable.
void GFilesThread::InstallNewSelf(const std::string& name, const std::string& new_copy,
                                  const std::string& updater) {
  if (!platform::MarkExecutable(new_copy) || !platform::RenameOnto(new_copy, updater)) {
    const int error = platform::LastErrorCode();
    platform::RemoveFile(new_copy);
    StatusText = texts::kUpdateFailed;
    ShowStatus();
    ReportFailure(reasons::FileFailed(Utf8ToCp1251("заменить файл"), name, error));
  }
}

}  // namespace tolvane
