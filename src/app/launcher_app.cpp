// The program entry of tolvane-updater: the application title, then the three windows in their
// order, then the event loop until the main window closes.

#include <wx/app.h>

#include <cstdlib>

#include "app/main_window.h"
#include "ui/client_chooser.h"
#include "ui/options_dialog.h"

namespace tolvane {

class LauncherApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppDisplayName("Tolvane Updater");
    SetAppName("tolvane-updater");
    // Windows belong to wx, which destroys them; hence the plain new.
    main_window_ = new TFMain();
    if (!main_window_->StartedUp()) {
      main_window_->Destroy();
      return false;
    }
    auto* options = new TForm1(main_window_);
    auto* chooser = new TForm2(main_window_);
    main_window_->ShowOptionsDialog = [options] { options->Show(); };
    main_window_->ShowClientChooser = [chooser] { chooser->Show(); };
    main_window_->Show();
    main_window_->FitToSkin();
    return true;
  }

  int OnExit() override {
    // Closing the window ends the program; a run still under way ends with the process, and a
    // later run takes up its work.
    if (running_worker_) std::quick_exit(0);
    return wxApp::OnExit();
  }

  // Remembered when the main window goes, for OnExit.
  bool running_worker_ = false;

 private:
  TFMain* main_window_ = nullptr;
};

}  // namespace tolvane

wxIMPLEMENT_APP(tolvane::LauncherApp);
