#include "launcher/full_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/process.h"
#include "support/bzip2_data.h"
#include "support/minisign_signer.h"
#include "support/served_sandbox.h"
#include "support/stand_in_script.h"
#include "support/test_server.h"
#include "trust/minisign.h"
#include "util/cp1251.h"
#include "util/errors.h"
#include "util/local_path.h"
#include "worker/plain_main_loop.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class FullClientDownload : public testing::ServedSandbox {
 protected:
  void SetUp() override {
    ServedSandbox::SetUp();
    WriteFile("www/full.rar", archive_);
    server_->Endless("/endless.rar");
    server_->Chunked("/chunked.rar");
    WriteFile("www/chunked.rar", archive_);
    WriteFile("game/" + script_.name, script_.content);
    fs::current_path(Path("game"));
    state_ = std::make_unique<MainWindowState>(loop_);
    LoadSettings(state_->Settings());
    for (int i = 0; i < 11; ++i) state_->Settings().Append("");
    state_->Settings().Set(siPatchBat, script_.name);
    NewWindow();
  }
  // The download's part of a new start of the launcher.
  void NewWindow() {
    full_client_ = std::make_unique<FullClient>(
        *state_, loop_,
        FullClient::Window{
            .message = [this](const std::string& text) { messages_.push_back(Cp1251ToUtf8(text)); },
            .close = [this] { closed_ = true; },
            .progressed =
                [this] {
                  if (during_) during_();
                },
            .ended = [this] { loop_.Quit(); }});
  }
  void TearDown() override {
    fs::current_path(Root());
    full_client_.reset();
    state_.reset();
    ServedSandbox::TearDown();
  }
  bool Download(const std::string& path) {
    state_->Settings().Set(siPatchUrl, server_->Url(path));
    return RunDownload();
  }
  // Starts the download and runs the main loop until it has ended; true when the window was asked
  // to close.
  bool RunDownload() {
    closed_ = false;
    if (full_client_->Download()) loop_.Run();
    return closed_;
  }
  void ExpectIdleLayout() const {
    EXPECT_TRUE(state_->Button(MainButton::kPlay).Enabled);
    EXPECT_TRUE(state_->Button(MainButton::kCheck).Visible);
    EXPECT_TRUE(state_->Button(MainButton::kQuit).Visible);
    EXPECT_FALSE(state_->Button(MainButton::kCancelFullClient).Visible);
    EXPECT_FALSE(state_->FullClientBar().visible);
    EXPECT_FALSE(full_client_->Running());
  }

  const std::string archive_ = testing::MixedBytes(5000);
  PlainMainLoop loop_;
  std::unique_ptr<MainWindowState> state_;
  std::unique_ptr<FullClient> full_client_;
  std::function<void()> during_;
  Lines messages_;
  bool closed_ = false;
  const testing::StandInScript script_ = testing::FolderMarkScript("patch", "unpacked.txt");
};

TEST_F(FullClientDownload, ACompleteDownloadStartsThePatchScriptAndClosesTheWindow) {
  bool download_layout = false;
  during_ = [&] {
    download_layout = !state_->Button(MainButton::kPlay).Enabled &&
                      state_->Button(MainButton::kCancelFullClient).Visible;
  };
  EXPECT_TRUE(Download("/full.rar"));
  EXPECT_TRUE(download_layout);
  EXPECT_EQ(messages_, Lines{"Патч успешно скачался! Нажмите \"ОК\", чтобы начать распаковку."});
  EXPECT_TRUE(ReadFile("game/full_patch.rar") == archive_);
  EXPECT_EQ(state_->FullClientBar().maximum, 5000);
  EXPECT_EQ(state_->FullClientBar().position, 5000);
  EXPECT_TRUE(testing::WaitForFile(Path("game/unpacked.txt")));
  // The agent is the executable's file name, as the system spells it (".exe" on Windows).
  EXPECT_EQ(server_->Requests().back().agent,
            fs::path(platform::OwnExecutablePath()).filename().string());
}

// The patch lies downloaded; a script that is not there says so and the launcher stays.
TEST_F(FullClientDownload, APatchScriptThatCannotStartIsSaidAndTheWindowStays) {
  fs::remove(Path("game/" + script_.name));
  EXPECT_FALSE(Download("/full.rar"));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1],
            "Не удалось запустить скрипт распаковки патча «" +
                Cp1251ToUtf8(LocalNameToCp1251((Path("game") / script_.name).string())) +
                "»: файл не найден.");
  EXPECT_TRUE(ReadFile("game/full_patch.rar") == archive_);
  ExpectIdleLayout();
}

TEST_F(FullClientDownload, WithoutAContentLengthTheBarStaysEmptyAndTheDownloadCompletes) {
  EXPECT_TRUE(Download("/chunked.rar"));
  EXPECT_EQ(state_->FullClientBar().maximum, 0);
  EXPECT_TRUE(ReadFile("game/full_patch.rar") == archive_);
}

TEST_F(FullClientDownload, FailuresAndCancelsSayWhatHappenedAndRestoreTheLayout) {
  struct Case {
    std::string name;
    std::string path;
    int cancel_after;  // blocks; 0: never
    Lines messages;
  };
  const Case cases[] = {
      {"unreachable", "", 0, {"Патч не скачался."}},
      {"an error page", "/gone.rar", 0, {"Патч не скачался."}},
      {"cancelled", "/endless.rar", 3, {"Патч не скачался.", "Закачка прервана, патч удален!"}},
      {"cancelled in the first block",
       "/endless.rar",
       1,
       {"Патч не скачался.", "Закачка прервана, патч удален!"}},
  };
  server_->ErrorStatus("/gone.rar", 404, "<html>Not found</html>");
  for (const Case& c : cases) {
    messages_.clear();
    int blocks = 0;
    during_ = [&] {
      if (++blocks == c.cancel_after) full_client_->CancelDownload();
    };
    if (c.path.empty()) {
      state_->Settings().Set(siPatchUrl, "http://127.0.0.1:1/full.rar");
      EXPECT_FALSE(RunDownload()) << c.name;
    } else {
      EXPECT_FALSE(Download(c.path)) << c.name;
    }
    EXPECT_EQ(messages_, c.messages) << c.name;
    EXPECT_FALSE(fs::exists(Path("game/full_patch.rar"))) << c.name;
    ExpectIdleLayout();
  }
  // A download after a cancelled one runs normally.
  messages_.clear();
  during_ = nullptr;
  EXPECT_TRUE(Download("/full.rar"));
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(FullClientDownload, AStartDuringTheDownloadChangesNothing) {
  int starts = 0;
  during_ = [&] { starts += full_client_->Download() ? 100 : 1; };
  EXPECT_TRUE(Download("/full.rar"));
  EXPECT_GT(starts, 0);
  EXPECT_LT(starts, 100);
  int manifests = 0;
  for (const auto& request : server_->Requests()) manifests += request.path == "/full.rar";
  EXPECT_EQ(manifests, 2);  // the size query and the one transfer
}

// A full client archive is several GiB: its size is the bar's range. The server here declares
// 3 GB and sends one byte, so the download then breaks as any cut one does.
TEST_F(FullClientDownload, AnArchivePast2GiBIsDownloadedWithItsSizeAsTheRange) {
  server_->DeclareLength("/huge.rar", 3000000000u);
  WriteFile("www/huge.rar", "x");
  std::int64_t range = 0;
  during_ = [&] { range = state_->FullClientBar().maximum; };
  EXPECT_FALSE(Download("/huge.rar"));
  EXPECT_EQ(range, 3000000000);
  EXPECT_EQ(messages_, Lines{"Патч не скачался."});
  EXPECT_FALSE(full_client_->Running());
}

TEST_F(FullClientDownload, ASizeThatIsNoNumberKeepsTheDownloadLayout) {
  server_->DeclareLength("/odd.rar", 9999999999999999999u);  // past 64 bits
  WriteFile("www/odd.rar", "x");
  EXPECT_THROW(Download("/odd.rar"), EConvertError);
  EXPECT_FALSE(state_->Button(MainButton::kPlay).Enabled);
  EXPECT_TRUE(state_->Button(MainButton::kCancelFullClient).Visible);
  EXPECT_TRUE(state_->FullClientBar().visible);
  EXPECT_FALSE(full_client_->Running());
}

// Closed during the download, the window keeps what came when a later start can take it up (the
// server said which file it is), and drops it otherwise.
TEST_F(FullClientDownload, ClosingTheWindowEndsTheDownloadQuietly) {
  server_->Drip("/slow.rar", 1000, std::chrono::milliseconds(20));
  WriteFile("www/slow.rar", archive_);
  for (const std::string path : {"/endless.rar", "/slow.rar"}) {
    int blocks = 0;
    during_ = [&] {
      if (++blocks == 2) full_client_->WindowClosing();
    };
    EXPECT_TRUE(Download(path));  // the window may close now
    EXPECT_TRUE(messages_.empty());
    const bool kept = path == "/slow.rar";
    EXPECT_EQ(fs::exists(Path("game/full_patch.rar")), kept) << path;
    EXPECT_EQ(fs::exists(Path("game/full_patch.rar.tolvane-resume")), kept) << path;
    EXPECT_FALSE(fs::exists(Path("game/unpacked.txt")));
    NewWindow();
  }
}

// A cut download keeps what came and says why it failed; the next start (a new window) asks only
// for the rest, its bar starting where the cut left it, and shows received, total and speed.
TEST_F(FullClientDownload, ACutDownloadIsTakenUpByTheNextStart) {
  server_->CutAfter("/full.rar", 2000);
  EXPECT_FALSE(Download("/full.rar"));
  EXPECT_EQ(messages_, Lines{"Патч не скачался."});
  EXPECT_EQ(fs::file_size(Path("game/full_patch.rar")), 2000u);
  ASSERT_EQ(state_->FailureReasons().size(), 1u);
  const std::string reason = Cp1251ToUtf8(state_->FailureReasons()[0]);
  EXPECT_NE(reason.find("Скачанное сохранено"), std::string::npos) << reason;
  EXPECT_TRUE(state_->ReasonsLink().Visible);

  server_->Heal("/full.rar");
  messages_.clear();
  NewWindow();
  std::int64_t first_position = -1;
  state_->OnChange = [&] {
    if (first_position < 0 && state_->FullClientBar().position > 0) {
      first_position = state_->FullClientBar().position;
    }
  };
  EXPECT_TRUE(Download("/full.rar"));
  state_->OnChange = nullptr;
  EXPECT_EQ(first_position, 2000);
  EXPECT_TRUE(ReadFile("game/full_patch.rar") == archive_);
  EXPECT_FALSE(fs::exists(Path("game/full_patch.rar.tolvane-resume")));
  EXPECT_EQ(state_->FullClientBar().text.rfind("5 КБ из 5 КБ", 0), 0u)
      << state_->FullClientBar().text;
  EXPECT_TRUE(state_->FailureReasons().empty());
  EXPECT_EQ(messages_, Lines{"Патч успешно скачался! Нажмите \"ОК\", чтобы начать распаковку."});
}

// A cut that a retry mends: the bar says why it waits, then goes on from where the cut left it.
TEST_F(FullClientDownload, WhileARetryWaitsTheBarSaysWhy) {
  platform::SetHttpTimeouts(testing::LoopbackTimeouts(1));
  server_->CutAfter("/full.rar", 3000);
  server_->OnlyFor("/full.rar", 2);  // the size query and the first try
  Lines texts;
  state_->OnChange = [&] {
    const std::string& text = state_->FullClientBar().text;
    if (texts.empty() || texts.back() != text) texts.push_back(text);
  };
  EXPECT_TRUE(Download("/full.rar"));
  state_->OnChange = nullptr;
  EXPECT_TRUE(ReadFile("game/full_patch.rar") == archive_);
  const auto waiting =
      std::find(texts.begin(), texts.end(), "Нет связи с сервером, повтор через 1 с");
  ASSERT_NE(waiting, texts.end());
  ASSERT_NE(waiting + 1, texts.end());
  EXPECT_EQ((waiting + 1)->rfind("3 КБ из 5 КБ", 0), 0u) << *(waiting + 1);
}

// With a trusted key, the archive reaches the patch script only with a signature that fits it.
TEST_F(FullClientDownload, WithATrustedKeyOnlyASignedArchiveIsUnpacked) {
  const testing::TestSigner signer;
  const testing::TestSigner stranger;
  state_->TrustedKeys = *minisign::ParsePublicKeyList(signer.PublicKeyLine());
  struct Case {
    std::string name;
    std::string signature;  // empty: none is served
    std::string message_part;
  };
  const Case cases[] = {
      {"no signature", "", "не удалось скачать подпись"},
      {"another key", stranger.Sign(archive_, "full"), "подписан неизвестным ключом"},
      {"another file", signer.Sign("another archive", "full"), "подпись не подходит"},
      {"a legacy signature of another file", signer.Sign("x", "full", false),
       "подпись не подходит"},
  };
  for (const Case& c : cases) {
    fs::remove(Path("www/full.rar.minisig"));
    if (!c.signature.empty()) WriteFile("www/full.rar.minisig", c.signature);
    messages_.clear();
    EXPECT_FALSE(Download("/full.rar")) << c.name;
    ASSERT_EQ(messages_.size(), 1u) << c.name;
    EXPECT_NE(messages_[0].find("Патч не прошёл проверку подписи и удалён: " + c.message_part),
              std::string::npos)
        << c.name << ": " << messages_[0];
    EXPECT_FALSE(fs::exists(Path("game/full_patch.rar"))) << c.name;
    EXPECT_FALSE(fs::exists(Path("game/unpacked.txt"))) << c.name;
    ExpectIdleLayout();
  }
  for (const bool prehashed : {true, false}) {
    WriteFile("www/full.rar.minisig", signer.Sign(archive_, "full", prehashed));
    messages_.clear();
    EXPECT_TRUE(Download("/full.rar")) << prehashed;
    EXPECT_EQ(messages_, Lines{"Патч успешно скачался! Нажмите \"ОК\", чтобы начать распаковку."});
  }
}

}  // namespace
}  // namespace tolvane
