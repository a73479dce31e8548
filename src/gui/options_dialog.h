#pragma once
// TForm1: the game options dialog, skinned and movable. Its controls are read from the game's
// option file once, when it is made; "Применить" writes them back, "Отмена" only closes.
// Main thread only.

#include "gui/skinned_dialog.h"
#include "gui/window_drag.h"
#include "launcher/game_options.h"
#include "launcher/image_button.h"
#include "launcher/keyboard_buttons.h"
#include "launcher/option_controls.h"
#include "settings/settings_table.h"

namespace tolvane {

class TForm1 : public SkinnedDialog {
 public:
  TForm1(wxWindow* main_window, SettingsTable& settings);

 private:
  void FormCreate();
  void ShowOptions(const GameOptions& options);
  GameOptions Options() const;
  void SpeedButton1Click();  // apply
  void SpeedButton2Click();  // cancel
  void OnPaint(wxPaintEvent& event);
  void PaintControl(wxDC& dc, const OptionControl& control, bool focused) const;
  void PaintOpenList(wxDC& dc, const OptionControl& list) const;
  void OnMouse(wxMouseEvent& event);
  void OnKey(wxKeyEvent& event);

  SettingsTable& settings_;
  // Drawn on the skin, in tab order.
  OptionForm form_;
  OptionControl& ComboBox1;
  OptionControl& ComboBox2;
  OptionControl& ComboBox3;
  OptionControl& CheckBox1;
  OptionControl& CheckBox2;
  OptionControl& ComboBox4;
  OptionControl& CheckBox3;
  TImgBtn SpeedButton1;
  TImgBtn SpeedButton2;
  KeyboardButtons keys_;
  WindowDrag drag_;
};

}  // namespace tolvane
