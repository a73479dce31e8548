#include "support/update_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "log/run_log.h"
#include "run/update_run.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/recording_view.h"
#include "support/worker_harness.h"
#include "trust/minisign.h"
#include "util/cp1251.h"

namespace tolvane::testing {

namespace fs = std::filesystem;

Expected& Expected::Then(const std::string& line) {
  lines.push_back(line);
  return *this;
}

// An empty text still makes a line, "ShowStatus " with its trailing space; this is how a cleared
// status is expected.
Expected& Expected::Status(const std::string& text) { return Then("ShowStatus " + text); }

// A size of 10 expects progress 10, 10 and 0. For size 0 the first step is left out, which leaves
// 0 and 0.
Expected& Expected::Fetch(std::size_t size) {
  if (size > 0) Then("SetFileProgress " + std::to_string(size));
  return Then("SetFileProgress " + std::to_string(size)).Then("SetFileProgress 0");
}

Expected& Expected::Extract(std::size_t size) {
  return Then("SetGaugeMax 0 " + std::to_string(size))
      .Then("SetFileProgress " + std::to_string(size))
      .Then("SetFileProgress 0");
}

Expected& Expected::Start(std::size_t manifest) {
  return Then("LockButtons")
      .Status("Загружаю список обновлений...")
      .Fetch(manifest)
      .Status("")
      .Extract(manifest);
}

// Needs at least one path, since size() - 1 is unsigned. Three paths give a gauge maximum of 2 and
// progress 0, 1, 2, then the reset to 0.
Expected& Expected::Scan(const Lines& paths) {
  Status("Проверяю файлы...").Then("SetGaugeMax 1 " + std::to_string(paths.size() - 1));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Then("SetTotalProgress " + std::to_string(i));
    // A line that is passed over still moves the total gauge; it just shows no status.
    if (!paths[i].empty()) Status("Проверяю " + paths[i]);
  }
  return Then("SetTotalProgress 0").Status("");
}

// The index counts from zero while the gauge shows finished files, so the file at index 0 ends
// with "SetTotalProgress 1". The same size serves the download and the extraction.
Expected& Expected::Install(std::size_t i, const std::string& path, std::size_t size) {
  return Status("Скачиваю " + path)
      .Then("SetGaugeMax 0 " + std::to_string(size))
      .Fetch(size)
      .Status("Извлекаю " + path)
      .Extract(size)
      .Then("SetTotalProgress " + std::to_string(i + 1));
}

Expected& Expected::End(const std::string& status) { return Status(status).Then("UnlockButtons"); }

Expected& Expected::Downloaded(int revision, const std::string& status) {
  // The revision is stored after the gauge reset and before the closing status; DownloadsFailed
  // differs by having no StoreRevision line at all.
  return Then("SetTotalProgress 0").Then("StoreRevision " + std::to_string(revision)).End(status);
}

Expected& Expected::DownloadsFailed() {
  return Then("SetTotalProgress 0").End("Обновление не удалось!");
}

Expected& Expected::InstallsOneFile(std::size_t manifest, const std::string& path, std::size_t size,
                                    int revision) {
  return Start(manifest)
      .Scan({path})
      .Then("SetGaugeMax 1 0")
      .Install(0, path, size)
      .Downloaded(revision, "Все файлы были успешно обновлены!");
}

bool Mentions(const Lines& reasons, const std::string& part) {
  return std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
    return reason.find(part) != std::string::npos;
  });
}

void UpdateRun::SetUp() {
  ServedSandbox::SetUp();
  fs::create_directories(Path("game"));
  // Run passes this etc folder as the hosts folder, so a run is pointed at this file and not at
  // the system's own.
  WriteFile("etc/hosts", "127.0.0.1\tlocalhost\n");
  fs::current_path(Path("game"));
}

void UpdateRun::TearDown() {
  // The current folder belongs to the whole process, so it is moved out of game before the base
  // class takes the sandbox down.
  fs::current_path(Root());
  ServedSandbox::TearDown();
}

std::string UpdateRun::Offer(const std::string& path, const std::string& content) {
  const std::string compressed = Bzip2Compress(content);
  std::string served = Utf8ToCp1251(path);
  // The manifest line keeps the path as given, while the served name uses forward slashes:
  // data\a.txt is written to www/data/a.txt.bz2.
  std::replace(served.begin(), served.end(), '\\', '/');
  WriteFile("www/" + served + ".bz2", compressed);
  sizes_[path] = compressed.size();
  // The digest is of the plain content, but the size is that of the compressed bytes, the same
  // number kept in sizes_.
  return path + "|" + Md5Of(content) + "|" + std::to_string(compressed.size());
}

std::size_t UpdateRun::PublishManifest(const std::string& text) {
  const std::string compressed = Bzip2Compress(Utf8ToCp1251(text));
  WriteFile("www/files.lst.bz2", compressed);
  return compressed.size();
}

std::string UpdateRun::Manifest(int revision, const Lines& critical, const Lines& normal,
                                const std::string& extra) {
  // The extra text goes in unchanged between two sections, so it must bring its own \r\n line
  // ends. Empty lists leave their sections present but empty.
  std::string text = "[settings]\r\nRev|" + std::to_string(revision) + "\r\nModHosts|0\r\n" +
                     "[/settings]\r\n" + extra + "[files_critical]\r\n";
  for (const std::string& line : critical) text += line + "\r\n";
  text += "[/files_critical]\r\n[files_normal]\r\n";
  for (const std::string& line : normal) text += line + "\r\n";
  return text + "[/files_normal]\r\n";
}

Lines UpdateRun::Run(const Start& start, Lines* reasons) {
  RecordingView own_view;
  // A view given by the caller outlives the run and can be inspected afterwards; own_view lasts
  // until Run returns, by which time RunOnWorker has waited for the worker to be gone.
  RecordingView& view = start.view ? *start.view : own_view;
  view.after_each = start.after_each;
  view.every_file_step = start.every_file_step;
  const std::string error = ErrorText(RunOnWorker(view, [&](ScriptedWorker& worker) {
    worker.options.updates_url = start.url.empty() ? server_->Url("") : start.url;
    worker.options.full_check = start.full_check;
    worker.options.at_revision = start.at_revision;
    // Just the value 1 turns the backup on; 0 and other numbers leave it off.
    worker.options.create_backup = start.backup == 1;
    worker.options.hosts_folder = Path("etc").string();
    if (!start.log_folder.empty()) worker.options.log = RunLog(Path(start.log_folder).string());
    if (!start.keys.empty())
      worker.options.trusted_keys = *minisign::ParsePublicKeyList(start.keys);
    worker.options.channel = start.channel;
    worker.options.disk_reserve = start.disk_reserve;
    worker.options.jobs = start.jobs;
    worker.options.mirrors = start.mirrors;
    RunUpdate(worker);
  }));
  // EXPECT does not stop the function, so the reasons and lines are still handed back when an
  // error escaped the run.
  EXPECT_EQ(error, "") << "a run ends like a run, whatever happened in it";
  if (reasons) *reasons = view.reasons;
  EXPECT_TRUE(view.all_on_main_thread);
  return view.lines;
}

std::string UpdateRun::Game(const std::string& relative) const {
  return ReadFile("game/" + relative);
}

std::map<std::string, std::string> UpdateRun::GameFiles() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(Path("game"))) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), Path("game")).generic_string();
    files[relative] = Game(relative);
  }
  return files;
}

std::set<std::string> UpdateRun::FilesBeingWorkedOn() const {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(Path("game"))) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".bz2" || extension == ".tolvane-new") {
      // stem() drops the last extension, so a.txt.bz2 and a.txt.tolvane-new both become a.txt and
      // count once in the set. Entries keep the folder path they were found under, unlike the
      // relative keys of GameFiles.
      files.insert(entry.path().parent_path().string() + "/" + entry.path().stem().string());
    }
  }
  return files;
}

bool UpdateRun::InGame(const std::string& relative) const {
  // True for a folder as well as for a file.
  return fs::exists(Path("game/" + relative));
}

void UpdateRun::ExpectNoLeftovers() const {
  for (const auto& entry : fs::recursive_directory_iterator(Path("game"))) {
    const std::string name = entry.path().filename().string();
    // The manifest is matched by its whole name and the rest by their last extension, at every
    // depth; each match is reported with its own path.
    EXPECT_FALSE(name == "files.lst" || entry.path().extension() == ".bz2" ||
                 entry.path().extension() == ".tolvane-new" ||
                 entry.path().extension() == ".tolvane-resume")
        << entry.path();
  }
}

std::map<std::string, std::string> UpdateRun::FilesOutsideTheGame() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    const std::string relative = fs::relative(entry.path(), Root()).generic_string();
    // This compares the start of the relative path, so a root entry such as game-old is passed
    // over too. What remains includes etc/hosts and the files of a log folder placed elsewhere in
    // the sandbox.
    if (relative.rfind("game", 0) == 0 || relative.rfind("www", 0) == 0) continue;
    if (entry.is_regular_file()) files[relative] = ReadFile(relative);
  }
  return files;
}

}  // namespace tolvane::testing
