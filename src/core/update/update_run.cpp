// The update run: fetch and read the manifest, compare the listed files with their digests, and
// download, back up and install what differs.

#include <cerrno>
#include <memory>

#include "platform/files.h"
#include "platform/path.h"
#include "update/digest_prefetch.h"
#include "update/files_thread.h"
#include "update/list_file.h"
#include "update/md5.h"
#include "update/status_texts.h"
#include "util/delete_folder.h"
#include "util/errors.h"
#include "util/integer.h"
#include "util/local_path.h"
#include "util/misc.h"

namespace tolvane {
namespace {

const std::string kSeparator(1, platform::kPathSeparator);

// A path that is absolute, names a drive or climbs out with ".." would leave the game folder.
bool LeavesGameFolder(const std::string& path) {
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) return true;
  if (path.find(':') != std::string::npos) return true;
  // Only a whole part counts: "data\..\x" is refused, while "data/..b" is accepted.
  for (const std::string& part : SplitFields(path, "\\/")) {
    if (part == "..") return true;
  }
  return false;
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, platform::FolderPartLength(path));
}

}  // namespace

void GFilesThread::Execute() {
  BaseDir = platform::CurrentDirectory() + kSeparator;
  const std::string manifest_path = BaseDir + "files.lst";
  LockButtons();
  StatusText = texts::kLoadingList;
  ShowStatus();
  // File names are appended straight to this address, so it has to end in a slash; the empty test
  // comes first because back() needs a character.
  if (UpdatesUrl.empty() || UpdatesUrl.back() != '/') UpdatesUrl += '/';

  if (!FetchToFile(UpdatesUrl + "files.lst.bz2", manifest_path + ".bz2")) {
    StatusText = texts::kUpdateFailed;
    // A list left by an earlier run must not stay behind when the new one could not be fetched.
    platform::RemoveFile(manifest_path);
  } else {
    StatusText.clear();
    ShowStatus();
    try {
      ExtractBz2File(manifest_path + ".bz2", manifest_path);
    } catch (const std::exception&) {
      StatusText = texts::kUpdateFailed;
      ShowStatus();
      platform::RemoveFile(manifest_path);
    }
    // The file's presence tells whether extraction worked, since the handler above removes the
    // list after a failure.
    if (platform::FileExists(manifest_path)) UpdateFromManifest(manifest_path);
  }
  ShowStatus();
  UnlockButtons();
}

void GFilesThread::UpdateFromManifest(const std::string& manifest_path) {
  Queue.clear();
  std::int32_t manifest_revision = 0;
  {
    // The reader lives in this inner scope so that any file it holds is closed before the list is
    // removed below; Windows would refuse to delete an open file.
    TListFile manifest(manifest_path);
    manifest_revision = StrToInt(manifest.ReadValue("settings", "Rev"));
    if (StrToInt(manifest.ReadValue("settings", "ModHosts")) == 1) {
      PatchHostsFile(manifest.ReadSection("hosts"));
    }
    // A section without lines comes back as the marker alone, so front() has an element to read.
    SelfEntry = manifest.ReadSection("self").front();
    if (SelfEntry != TListFile::kMissingSection) CheckSelf(SelfEntry);
    CheckFileList(manifest.ReadSection("files_critical"));
    // Critical files are checked on every run, the normal ones only on request or when the list is
    // newer, as with revision 5 here and 6 in the list. Both checks add to the same queue, which
    // is downloaded once afterwards.
    if (FullCheck || AtRevision < manifest_revision) {
      if (CreateBackup == 1) {
        // The old backup is dropped only on this path; a run over critical files alone adds to the
        // folder as it stands.
        DeleteFolder(BaseDir + "backup");
        if (!platform::CreateDirectories(BaseDir + "backup")) throw EInOutError(EIO);
      }
      CheckFileList(manifest.ReadSection("files_normal"));
    }
    DownloadQueue();
  }
  Queue.clear();
  platform::RemoveFile(manifest_path);
  if (AtRevision < manifest_revision) {
    AtRevision = manifest_revision;
    StoreRevision();
  }
}

void GFilesThread::CheckFileList(const std::vector<std::string>& lines) {
  if (lines.front() == TListFile::kMissingSection) return;
  StatusText = texts::kCheckingFiles;
  ShowStatus();
  GaugeSelector = kTotalGauge;
  // The gauge counts from zero, so five lines give a maximum of 4, which the last line reaches.
  ProgressValue = static_cast<std::int32_t>(lines.size()) - 1;
  SetGaugeMax();

  // The files are hashed ahead on every core; the lines are still reported one by one, in order.
  std::vector<std::vector<std::string>> fields;
  std::vector<std::string> local_paths;
  for (const std::string& line : lines) {
    fields.push_back(SplitFields(line, "|"));
    // An unusable line still gets an entry, an empty one, so that digest i keeps belonging to line
    // i. A line with too few fields raises its error in the loop below, when its turn comes.
    const bool usable = fields.back().size() >= 3 && !LeavesGameFolder(fields.back()[2]);
    local_paths.push_back(usable ? BaseDir + LocalName(fields.back()[2]) : std::string());
  }
  DigestPrefetcher digests(std::move(local_paths));

  for (std::size_t i = 0; i < lines.size(); ++i) {
    ProgressValue = static_cast<std::int32_t>(i);
    SetTotalProgress();
    const std::string& path = FieldAt(fields[i], 2);
    if (LeavesGameFolder(path)) continue;
    StatusText = texts::kChecking + path;
    ShowStatus();
    const std::optional<std::string> digest = digests.Get(i);
    // A file for which no digest could be had counts as changed and is queued like one whose
    // digest differs.
    if (!digest || *digest != FieldAt(fields[i], 1)) {
      Queue.push_back(lines[i]);
      StrToInt(FieldAt(fields[i], 0));
    }
  }
  ProgressValue = 0;
  SetTotalProgress();
  StatusText.clear();
  ShowStatus();
}

void GFilesThread::DownloadQueue() {
  if (Queue.empty()) {
    StatusText.clear();
    return;
  }
  bool failed = false;
  ProgressValue = static_cast<std::int32_t>(Queue.size()) - 1;
  GaugeSelector = kTotalGauge;
  SetGaugeMax();
  for (std::size_t i = 0; i < Queue.size(); ++i) {
    const std::vector<std::string> fields = SplitFields(Queue[i], "|");
    const std::string& path = FieldAt(fields, 2);
    const std::string target = BaseDir + LocalName(path);
    StatusText = texts::kDownloading + path;
    ShowStatus();
    // SetGaugeMax takes ProgressValue as the maximum of the selected gauge, so both are set before
    // the call. The total gauge is selected again at the end of each round.
    GaugeSelector = kFileGauge;
    ProgressValue = StrToInt(FieldAt(fields, 0));
    SetGaugeMax();
    if (!platform::DirectoryExists(FolderOf(target))) platform::CreateDirectories(FolderOf(target));
    // Manifest paths may use backslashes, so "maps\a.dat" is asked for as "maps/a.dat.bz2".
    const std::string url = UpdatesUrl + PercentEncode(ReplaceAll(path, "\\", "/")) + ".bz2";
    // A failed fetch ends the whole queue, as passing failures have already been retried inside.
    // Success says nothing of the HTTP status: a stored error page is only found out by the
    // extraction or the digest check.
    if (!FetchToFile(url, target + ".bz2")) {
      StatusText = texts::kUpdateFailed;
      failed = true;
      break;
    }
    bool installed = false;
    try {
      // A wrong digest or failed rename returns false and other errors throw; either way the flag
      // stays false.
      installed = InstallFile(path, FieldAt(fields, 1), target);
    } catch (...) {
      // Any failure of this one file, the window's included, fails the line; the others go on.
    }
    if (!installed) {
      StatusText = texts::kUpdateFailed;
      failed = true;
    }
    ProgressValue = static_cast<std::int32_t>(i) + 1;
    GaugeSelector = kTotalGauge;
    SetTotalProgress();
  }
  ProgressValue = 0;
  SetTotalProgress();
  // One failed file is enough for the failure text, even if the others were installed. Execute
  // shows it with its last ShowStatus.
  StatusText = failed ? texts::kUpdateFailed : texts::kAllUpdated;
}

// The new content is extracted beside the target and checked before it takes the target's place,
// so a bad or cut download never leaves the player with a damaged or missing file.
bool GFilesThread::InstallFile(const std::string& path, const std::string& digest,
                               const std::string& target) {
  if (CreateBackup == 1) {
    const std::string backup = BaseDir + "backup" + kSeparator + LocalName(path);
    if (!platform::DirectoryExists(FolderOf(backup))) platform::CreateDirectories(FolderOf(backup));
    platform::CopyFileOnto(target, backup);  // nothing to back up for a new file
  }
  StatusText = texts::kExtracting + path;
  ShowStatus();
  const std::string fresh = target + ".tolvane-new";
  try {
    ExtractBz2File(target + ".bz2", fresh);
  } catch (...) {
    // Extraction may stop halfway, so the partial copy is removed before the error goes on to
    // DownloadQueue, which marks the line as failed.
    platform::RemoveFile(fresh);
    throw;
  }
  // The order matters: the rename is tried only once the digest matches. The digests are compared
  // as text, so the manifest must spell them exactly as DigestToHex does.
  if (DigestToHex(FileMD5(fresh)) != digest || !platform::RenameOnto(fresh, target)) {
    platform::RemoveFile(fresh);
    return false;
  }
  return true;
}

}  // namespace tolvane
