// The program entry of tolvane-updater: the application title, then the three windows in their
// order, then the event loop until the main window closes.

#include <wx/app.h>

#include "gui/failure_dialog.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/news_engine.h"
#include "gui/options_dialog.h"
#include "gui/server_chooser.h"
#include "log/run_log.h"

namespace tolvane {

class LauncherApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppDisplayName(kApplicationTitle);
    SetAppName("tolvane-updater");
    PrepareNewsEngine();
    // Windows belong to wx, which destroys them; hence the plain new.
    main_window_ = new MainWindow();
    if (!main_window_->StartedUp()) {
      main_window_->Destroy();
      return false;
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

 private:
  MainWindow* main_window_ = nullptr;
};

}  // namespace tolvane

wxIMPLEMENT_APP(tolvane::LauncherApp);
