#pragma once
// TForm2: the client chooser, a small skinned window with one button per game server. Picking one
// starts that server's client in its own folder and closes the main window; "Отмена" brings the
// main window back. Main thread only.

#include <functional>

#include "gui/skinned_dialog.h"
#include "launcher/image_button.h"
#include "launcher/keyboard_buttons.h"
#include "settings/settings_table.h"

namespace tolvane {

class TForm2 : public SkinnedDialog {
 public:
  // `settings` is read at each click; `close_main_window` ends the program.
  TForm2(wxWindow* main_window, const SettingsTable& settings,
         std::function<void()> close_main_window);

 private:
  void Launch(int setting);
  void SpeedButton1Click();
  void OnPaint(wxPaintEvent& event);

  const SettingsTable& settings_;
  std::function<void()> close_main_window_;
  TImgBtn ImgBtn1;
  TImgBtn ImgBtn2;
  TImgBtn SpeedButton1;
  KeyboardButtons keys_;
};

}  // namespace tolvane
