#include "launcher/main_window_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/served_sandbox.h"
#include "support/test_server.h"
#include "util/cp1251.h"
#include "util/errors.h"
#include "worker/plain_main_loop.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class MainWindow : public testing::ServedSandbox {
 protected:
  void SetUp() override {
    ServedSandbox::SetUp();
    const std::string content = "client";
    WriteFile("www/l2.exe.bz2", testing::Bzip2Compress(content));
    WriteFile("www/files.lst.bz2",
              testing::Bzip2Compress("[settings]\r\nRev|4\r\nModHosts|0\r\n[/settings]\r\n"
                                     "[files_critical]\r\nl2.exe|" +
                                     testing::Md5Of(content) + "|60\r\n[/files_critical]\r\n"));
    WriteFile("game/_settings.ini", "[main]\r\nUpdatesUrl=" + server_->Url("/") +
                                        "\r\nAtRevision=2\r\nCreateBackup=0\r\n");
    // The change of directory comes before LoadSettings, and the game's _settings.ini is in that
    // folder.
    fs::current_path(Path("game"));
    state_ = std::make_unique<MainWindowState>(loop_);
    state_->OnWorkerEnded = [this] { loop_.Quit(); };
    ASSERT_TRUE(LoadSettings(state_->Settings()));
  }
  void TearDown() override {
    // The sandbox's root becomes the working directory again and the state goes before the base
    // class tears down the server and folders.
    fs::current_path(Root());
    state_.reset();
    ServedSandbox::TearDown();
  }

  // Declared before state_, which is built on it: members are destroyed in reverse order, so the
  // loop outlives the state.
  PlainMainLoop loop_;
  std::unique_ptr<MainWindowState> state_;
};

TEST_F(MainWindow, ARunLocksTheButtonsShowsItsProgressAndStoresTheRevision) {
  bool locked_during_run = false;
  // The buttons are back by the time the test can look, so |= keeps hold of a lock seen at any
  // change.
  state_->OnChange = [&] { locked_during_run |= !state_->Button(MainButton::kPlay).Visible; };
  state_->StartUpdateWorker(false);
  EXPECT_TRUE(state_->WorkerRunning());
  state_->StartUpdateWorker(true);  // a second start while one runs does nothing
  // Returns on the Quit from OnWorkerEnded; the wait that follows covers a worker that still
  // counts as running at that moment.
  loop_.Run();
  while (state_->WorkerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(locked_during_run);
  EXPECT_TRUE(state_->Button(MainButton::kPlay).Visible);
  EXPECT_TRUE(state_->Button(MainButton::kCheck).Visible);
  EXPECT_TRUE(state_->Button(MainButton::kOptions).Enabled);
  EXPECT_FALSE(state_->ReasonsLink().Visible);
  EXPECT_EQ(Cp1251ToUtf8(state_->StatusText()), "Все файлы были успешно обновлены!");
  EXPECT_EQ(state_->TotalGauge().Progress(), 0);
  EXPECT_EQ(ReadFile("game/l2.exe"), "client");
  EXPECT_EQ(state_->Settings()[siAtRevision], "2");  // the table keeps the value of start-up
  EXPECT_NE(ReadFile("game/_settings.ini").find("AtRevision=4"), std::string::npos);
  // Each match adds 1, so a total of 1 shows that the second start fetched no manifest of its own.
  int manifests = 0;
  for (const auto& request : server_->Requests()) manifests += request.path == "/files.lst.bz2";
  EXPECT_EQ(manifests, 1);
}

TEST_F(MainWindow, AFailedRunGivesTheButtonsBackAndItsReasonsOneClickAway) {
  // Replaces the fixture's manifest with one that has no Rev line, which is the reason looked for
  // below.
  WriteFile("www/files.lst.bz2", testing::Bzip2Compress("[settings]\r\nModHosts|0\r\n[/settings]"));
  bool link_during_run = false;
  state_->OnChange = [&] {
    // A hidden Play button marks the run as still going, so this catches a link that shows too
    // early.
    link_during_run |= !state_->Button(MainButton::kPlay).Visible && state_->ReasonsLink().Visible;
  };
  state_->StartUpdateWorker(false);
  loop_.Run();
  while (state_->WorkerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Cp1251ToUtf8(state_->StatusText()), "Обновление не удалось!");
  EXPECT_TRUE(state_->Button(MainButton::kPlay).Visible);
  EXPECT_TRUE(state_->Button(MainButton::kCheck).Visible);
  EXPECT_TRUE(state_->Button(MainButton::kOptions).Enabled);
  EXPECT_TRUE(state_->ReasonsLink().Visible);
  EXPECT_FALSE(link_during_run);
  ASSERT_EQ(state_->FailureReasons().size(), 1u);
  EXPECT_NE(Cp1251ToUtf8(state_->FailureReasons()[0]).find("нет значения Rev"), std::string::npos);
  EXPECT_EQ(ReadFile("game/_settings.ini").find("AtRevision=4"), std::string::npos);
}

// A news page that could not be shown leaves the panel away with its message until a page comes.
TEST_F(MainWindow, ANewsPageThatFailedGivesWayToItsMessageUntilAPageComes) {
  int changes = 0;
  state_->OnChange = [&] { ++changes; };
  state_->NewsNavigationCompleted();
  EXPECT_TRUE(state_->NewsPanelVisible());
  state_->NewsFailed("http://news.example/");
  EXPECT_FALSE(state_->NewsPanelVisible());
  EXPECT_EQ(state_->NewsFailure(), "http://news.example/");
  state_->NewsNavigationCompleted();
  EXPECT_TRUE(state_->NewsPanelVisible());
  EXPECT_FALSE(state_->NewsFailure());
  EXPECT_EQ(changes, 3);  // each is drawn
}

TEST_F(MainWindow, ASettingThatIsNoIntegerStartsNoRun) {
  state_->Settings().Set(siCreateBackup, "x");
  try {
    state_->StartUpdateWorker(false);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
  }
  // The bad value is met on the caller's thread before anything begins: no worker, no status text,
  // no request.
  EXPECT_FALSE(state_->WorkerRunning());
  EXPECT_EQ(state_->StatusText(), "");
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(MainWindow, GaugesFollowTheNotificationsAndRefuseANegativeMaximum) {
  // Gauge 0 is the file gauge and 1 the total; 50 of 200 gives the 25 percent below.
  state_->SetGaugeMax(0, 200);
  state_->SetFileProgress(50);
  state_->SetGaugeMax(2, 7);  // no such gauge: nothing changes
  EXPECT_EQ(state_->FileGauge().Percent(), 25);
  EXPECT_EQ(state_->TotalGauge().Maximum(), 100);
  // The throw comes before the maximum is stored, so the total gauge still has 100.
  EXPECT_THROW(state_->SetGaugeMax(1, -3), Exception);
  EXPECT_EQ(state_->TotalGauge().Maximum(), 100);
}

// What the window draws of a run comes from its notifications: the scan by its lines, the queue by
// its bytes with the file under way, and a word for every end.
TEST_F(MainWindow, TheQueueIsToldByItsBytesAndEveryRunEndsWithAWord) {
  state_->SetGaugeMax(1, 9);  // a scan of 10 lines
  state_->SetTotalProgress(5);
  EXPECT_EQ(state_->TotalPercent(), 50) << "five lines of ten are done";
  EXPECT_EQ(state_->ProgressLine(), "");

  constexpr std::int64_t kMiB = 1 << 20;
  state_->QueueReady(2, 100 * kMiB);
  state_->SetGaugeMax(1, 1);
  state_->QueueProgress({.total = 100 * kMiB, .done = 40 * kMiB});
  EXPECT_EQ(state_->ProgressLine(), "Файл 1 из 2: 40,0 МБ из 100,0 МБ");
  EXPECT_EQ(state_->TotalPercent(), 40);
  state_->SetTotalProgress(1);
  EXPECT_EQ(state_->ProgressLine(), "Файл 2 из 2: 40,0 МБ из 100,0 МБ");
  state_->QueueProgress({.total = 100 * kMiB, .done = 100 * kMiB});
  state_->SetTotalProgress(2);
  state_->SetTotalProgress(0);  // the end of the downloads
  EXPECT_EQ(state_->TotalPercent(), 100);
  state_->RunEnded({.outcome = RunSummary::Outcome::kUpdated, .installed = 2, .bytes = 100 * kMiB});
  state_->ShowStatus(Utf8ToCp1251("Все файлы были успешно обновлены!"));
  EXPECT_EQ(state_->ProgressLine(), "Обновлено файлов: 2, скачано 100,0 МБ.");
  EXPECT_EQ(Cp1251ToUtf8(state_->ShownStatus()), "Все файлы были успешно обновлены!");

  struct Case {
    RunSummary::Outcome outcome;
    const char* status;
    const char* shown;
  };
  const Case cases[] = {
      {RunSummary::Outcome::kUpToDate, "", "Обновление не требуется: все файлы в порядке."},
      {RunSummary::Outcome::kUpToDate, "Хост-файл изменен!", "Хост-файл изменен!"},
      {RunSummary::Outcome::kFailed, "Обновление не удалось!", "Обновление не удалось!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    MainWindowState next(loop_);
    next.RunEnded({.outcome = c.outcome});
    next.ShowStatus(Utf8ToCp1251(c.status));
    EXPECT_EQ(Cp1251ToUtf8(next.ShownStatus()), c.shown);
    EXPECT_EQ(Cp1251ToUtf8(next.StatusText()), c.status) << "the run's own status stays";
    EXPECT_EQ(next.ProgressLine(), "");
  }
}

}  // namespace
}  // namespace tolvane
