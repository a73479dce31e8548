#pragma once
// TForm1: the game options dialog, skinned and movable. Its controls are read from the game's
// option file once, when it is made; "Применить" writes them back, "Отмена" only closes.
// Main thread only.

#include "gui/button_layer.h"
#include "gui/skinned_dialog.h"
#include "gui/window_drag.h"
#include "launcher/game_options.h"
#include "launcher/image_button.h"
#include "launcher/keyboard_buttons.h"
#include "settings/settings_table.h"

class wxCheckBox;
class wxChoice;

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
  void OnMouse(wxMouseEvent& event);

  SettingsTable& settings_;
  wxChoice* ComboBox1;
  wxChoice* ComboBox2;
  wxChoice* ComboBox3;
  wxChoice* ComboBox4;
  wxCheckBox* CheckBox1;
  wxCheckBox* CheckBox2;
  wxCheckBox* CheckBox3;
  TImgBtn SpeedButton1;
  TImgBtn SpeedButton2;
  ButtonLayer buttons_;
  KeyboardButtons keys_;
  WindowDrag drag_;
};

}  // namespace tolvane
