#include "run/self_step.h"

#include "bzip2/bzip2_stream.h"
#include "digest/md5.h"
#include "manifest/entries.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/self_replace.h"
#include "run/run_downloads.h"
#include "run/update_script.h"
#include "texts/failure_reasons.h"
#include "texts/start_texts.h"
#include "texts/status_texts.h"
#include "util/integer.h"
#include "util/local_path.h"
#include "util/misc.h"
#include "util/run_program.h"
#include "util/stream.h"

namespace tolvane {

// Only a plain file name may reach the script, where it stands unquoted in commands.
bool IsPlainFileName(const std::string& name) {
  // ".." is refused anywhere in the name, so "a..b.exe" fails as well as "..".
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    // Where char is signed, a byte of a non-ASCII letter is negative and would count as a control
    // character; the cast makes 0xE0 224 instead of -32, so it passes.
    if (static_cast<unsigned char>(c) <= 32) return false;
    if (std::string_view("\\/:*?\"<>|&^%").find(c) != std::string_view::npos) return false;
  }
  return true;
}

namespace {

// The checked copy takes the old one's place in one step and stays startable.
void InstallNewSelf(RunContext& run, const std::string& name, const std::string& new_copy,
                    const std::string& updater) {
  if (!platform::MarkExecutable(new_copy) || !platform::RenameOnto(new_copy, updater)) {
    // Read before RemoveFile, whose own system calls could overwrite the code.
    const int error = platform::LastErrorCode();
    platform::RemoveFile(new_copy);
    run.ShowStatus(texts::kUpdateFailed);
    run.ReportFailure(reasons::FileFailed(FileAction::kReplace, name, error));
  }
}

// A new copy that failed is not left beside the launcher.
void DropNewCopy(RunContext& run, const std::string& new_copy, const Reason& why) {
  run.ShowStatus(texts::kUpdateFailed);
  // The failure may have come before the file was created, hence the look first. CheckSelf also
  // passes the .bz2 here when storing it fails.
  if (platform::FileExists(new_copy)) platform::RemoveFile(new_copy);
  run.ReportFailure(why);
}

}  // namespace

void CheckSelf(RunContext& run, const std::string& entry) {
  if (entry.empty()) return;
  const std::optional<manifest::FileEntry> self = manifest::ParseFileLine(entry);
  if (!self) throw EListError(2);  // the path is the line's third field from its end
  const std::string& name = self->path;
  const std::string& digest = self->digest;
  if (!IsPlainFileName(name)) return;
  const std::string updater = run.state.base_dir + LocalName(name);
  if (DigestToHex(FileMD5(updater)) == digest) return;
  const std::string url = run.options.updates_url + PercentEncode(name) + ".bz2";
  const std::optional<std::int64_t> size = self->download_size;
  FetchOutcome fetched;
  try {
    fetched = FetchToFile(run, url, updater + ".bz2", size.value_or(-1));
  } catch (const EStreamError& error) {
    DropNewCopy(run, updater + ".bz2",
                reasons::StreamFailed(FileAction::kWrite, name + ".bz2", error.SystemError(),
                                      error.what()));
    return;
  }
  if (!fetched.stored) {
    run.ReportFailure(fetched.too_long ? reasons::TooLong(name, url, *size)
                      : fetched.below_disk_floor
                          ? reasons::DiskReserveReached(name, run.disk.Floor())
                          : reasons::FileNotFetched(name, url, fetched.failure));
    return;
  }

  const std::string new_copy = updater + ".New";
  try {
    ExtractBz2File(run, updater + ".bz2", new_copy);
    const std::string actual = DigestToHex(FileMD5(new_copy));
    if (actual != digest) {
      platform::RemoveFile(new_copy);
      run.ShowStatus(texts::kUpdateFailed);
      run.ReportFailure(reasons::DigestMismatch(name, actual, digest));
      return;
    }
    if (!run.options.self_by_script) {
      InstallNewSelf(run, name, new_copy, updater);
      return;
    }
    WriteUpdateScript(LocalName(name));
    if (const auto failure = RunProgram(run.state.base_dir + platform::kUpdateScriptName)) {
      // Nothing will take the new copy's place: it goes, and the next run tries again.
      DropNewCopy(run, new_copy,
                  reasons::SelfNotUpdated(Utf8ToCp1251(texts::ScriptDidNotStart(
                      platform::kUpdateScriptName, texts::StartFailureWords(*failure)))));
    }
  } catch (const EExtractionLimit& limit) {
    DropNewCopy(run, new_copy, reasons::DiskReserveReached(name, limit.limit));
  } catch (const EStreamError& error) {
    // The disk refused the new copy, or the download did not decode.
    DropNewCopy(run, new_copy,
                error.SystemError() != 0 && !error.WhileReading()
                    ? reasons::StreamFailed(FileAction::kWrite, name + ".New", error.SystemError(),
                                            error.what())
                    : reasons::NotExtracted(name, url, fetched.status, error.what()));
  } catch (const std::exception& error) {
    DropNewCopy(run, new_copy, reasons::SelfNotUpdated(DecodeErrorText(error)));
  }
}

}  // namespace tolvane
