#pragma once
// The server chooser, a small skinned window with one button per game server. Picking one
// starts that server's client in its own folder and closes the main window (a client that cannot
// start brings the main window back with the reason); the cancel button brings the main window
// back. Main thread only.

#include <functional>

#include "gui/skinned_dialog.h"
#include "launcher/image_button.h"
#include "launcher/keyboard_buttons.h"
#include "settings/settings_table.h"

namespace tolvane {

class ServerChooser : public SkinnedDialog {
 public:
  // `settings` is read at each click; `close_main_window` ends the program.
  ServerChooser(wxWindow* main_window, const SettingsTable& settings,
                std::function<void()> close_main_window);

 private:
  void Launch(int setting);
  void OnCancelClicked();
  void OnPaint(wxPaintEvent& event);

  const SettingsTable& settings_;
  std::function<void()> close_main_window_;
  ImageButton first_server_button_;   // RunCustom
  ImageButton second_server_button_;  // RunCustom2
  ImageButton cancel_button_;
  KeyboardButtons keys_;
};

}  // namespace tolvane
