#pragma once
// Whole runs of the update worker against the test server: a game folder to run in, files and
// manifests published as the launcher asks for them, and the notifications a run is expected to
// send. The fixture has one definition for every test file that runs it, since GoogleTest refuses
// a test suite whose tests derive from different classes of the same name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bzip2/extraction.h"
#include "support/recording_view.h"
#include "support/served_sandbox.h"

namespace tolvane::testing {

using Lines = std::vector<std::string>;

// The notifications a run is expected to send, written with the steps they come from. Bodies in
// these tests are below 1 KiB, so a download is one chunk, and an extraction one library call.
class Expected {
 public:
  Expected& Then(const std::string& line);
  Expected& Status(const std::string& text);
  Expected& Fetch(std::size_t size);
  Expected& Extract(std::size_t size);
  Expected& Start(std::size_t manifest);
  // A scan of a section; an empty path stands for a line that is passed over.
  Expected& Scan(const Lines& paths);
  Expected& Install(std::size_t i, const std::string& path, std::size_t size);
  Expected& End(const std::string& status);
  // The end of a run that went through its downloads and stores a higher revision.
  Expected& Downloaded(int revision, const std::string& status);
  // The end of a run whose downloads had a failure: the revision stays, so the next run tries
  // again.
  Expected& DownloadsFailed();
  // A whole run that finds one file of files_normal missing or changed and installs it.
  Expected& InstallsOneFile(std::size_t manifest, const std::string& path, std::size_t size,
                            int revision);

  Lines lines;
};

// Whatever reason a reason names, it is asserted by a part of it that the player needs.
bool Mentions(const Lines& reasons, const std::string& part);

class UpdateRun : public ServedSandbox {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Publishes a file (its path written in UTF-8 here) under the Windows-1251 name the launcher
  // asks for, and returns its manifest line.
  std::string Offer(const std::string& path, const std::string& content);
  // Publishes the manifest (written in UTF-8 here) and returns its compressed size.
  std::size_t PublishManifest(const std::string& text);
  static std::string Manifest(int revision, const Lines& critical, const Lines& normal,
                              const std::string& extra = "");

  struct Start {
    bool full_check = false;
    std::int32_t at_revision = 0;
    std::int32_t backup = 0;
    std::string url{};         // empty: the test server
    std::string log_folder{};  // empty: no log
    std::string keys{};        // trusted public keys; empty: none
    std::string channel{};     // the launcher's channel; empty: none
    std::uint64_t disk_reserve = kDefaultDiskReserve;
    int jobs = 0;
    std::function<void(const std::string& line)> after_each{};  // of the view
    std::vector<std::string> mirrors{};
    // False: a file gauge step right after another is written down in its place.
    bool every_file_step = true;
    RecordingView* view = nullptr;  // the view to record on; null: one of the run's own
  };
  // The notifications of one run; `reasons`, when given, receives the reasons of its failures.
  Lines Run(const Start& start, Lines* reasons = nullptr);
  std::string Game(const std::string& relative) const;
  // Every file of the game folder with its content.
  std::map<std::string, std::string> GameFiles() const;
  // The files that have a download or an extracted file beside them.
  std::set<std::string> FilesBeingWorkedOn() const;
  bool InGame(const std::string& relative) const;
  // Nothing of a run's own files is left behind in the game folder.
  void ExpectNoLeftovers() const;

  // Every file of the sandbox outside the game folder and the served one, with its content.
  std::map<std::string, std::string> FilesOutsideTheGame() const;

  std::map<std::string, std::size_t> sizes_;
};

}  // namespace tolvane::testing
