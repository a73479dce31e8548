// The program entry of tolvane-updater: the application title, then (unless a launcher of the same
// game folder runs already, which is asked to show itself instead) the three windows in their
// order, then the event loop until the main window closes.

#include <wx/app.h>
#include <wx/toplevel.h>

#include <memory>
#include <optional>
#include <string>

#include "gui/failure_dialog.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/news_engine.h"
#include "gui/options_dialog.h"
#include "gui/server_chooser.h"
#include "launcher/instance_name.h"
#include "log/run_log.h"
#include "platform/files.h"
#include "platform/single_instance.h"

namespace tolvane {

class LauncherApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppDisplayName(kApplicationTitle);
    SetAppName("tolvane-updater");
    const std::string name = InstanceName(platform::CurrentDirectory());
    instance_ =
        platform::FirstInstance::Claim(name, [this] { CallAfter([this] { ShowWindows(); }); });
    if (!instance_) {
      // The first launcher answers for the folder; a launcher too old to answer is left alone.
      platform::AskFirstInstanceToShow(name);
      return EndAtOnce(0);
    }
    PrepareNewsEngine();
    // Windows belong to wx, which destroys them; hence the plain new.
    main_window_ = new MainWindow();
    if (!main_window_->StartedUp()) {
      // It said why (no settings) or handed over to the updater's update.
      const int code = main_window_->HandedOver() ? 0 : 1;
      main_window_->Destroy();
      return EndAtOnce(code);
    }
    auto* options = new OptionsDialog(main_window_, main_window_->Settings());
    auto* chooser = new ServerChooser(main_window_, main_window_->Settings(),
                                      [this] { main_window_->Close(); });
    main_window_->ShowOptionsDialog = [options] { options->ShowOverMainWindow(); };
    main_window_->ShowServerChooser = [chooser] { chooser->ShowOverMainWindow(); };
    auto* reasons = new FailureDialog(main_window_, RunLog().Folder());
    main_window_->ShowFailureReasons = [reasons](const std::vector<std::string>& texts) {
      reasons->ShowReasons(texts);
    };
    main_window_->Show();
    main_window_->FitToSkin();
    return true;
  }

  int OnRun() override { return end_code_ ? *end_code_ : wxApp::OnRun(); }

  // The name is given up before the windows' toolkit goes, so no request reaches it any more.
  int OnExit() override {
    instance_.reset();
    return wxApp::OnExit();
  }

 private:
  // The program ends without its event loop, with `code` (wx would end one whose start failed
  // with -1, as if it had crashed).
  bool EndAtOnce(int code) {
    end_code_ = code;
    return true;
  }

  // Another launcher of this folder was started: whatever of this one is shown comes forward, the
  // main window first and a dialog over it.
  void ShowWindows() {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* shown = dynamic_cast<wxTopLevelWindow*>(window);
      if (shown == nullptr || !shown->IsShown()) continue;
      if (shown->IsIconized()) shown->Iconize(false);
      shown->Raise();
    }
  }

  std::unique_ptr<platform::FirstInstance> instance_;
  std::optional<int> end_code_;
  MainWindow* main_window_ = nullptr;
};

}  // namespace tolvane

wxIMPLEMENT_APP(tolvane::LauncherApp);
