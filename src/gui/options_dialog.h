#pragma once
// The game options dialog, skinned and movable. Its controls are read from the game's
// option file once, when it is made; the apply button writes them back, cancel only closes.
// Main thread only.

#include "gui/skinned_dialog.h"
#include "gui/window_drag.h"
#include "launcher/game_options.h"
#include "launcher/image_button.h"
#include "launcher/keyboard_buttons.h"
#include "launcher/option_controls.h"
#include "settings/settings_table.h"

namespace tolvane {

class OptionsDialog : public SkinnedDialog {
 public:
  OptionsDialog(wxWindow* main_window, SettingsTable& settings);

 private:
  void LoadOptions();
  void ShowOptions(const GameOptions& options);
  GameOptions Options() const;
  void OnApplyClicked();
  void OnCancelClicked();
  void OnPaint(wxPaintEvent& event);
  void PaintControl(wxDC& dc, const OptionControl& control, bool focused) const;
  void PaintOpenList(wxDC& dc, const OptionControl& list) const;
  void OnMouse(wxMouseEvent& event);
  void OnKey(wxKeyEvent& event);

  SettingsTable& settings_;
  // Drawn on the skin, in tab order.
  OptionForm form_;
  OptionControl& resolution_list_;
  OptionControl& color_depth_list_;
  OptionControl& refresh_rate_list_;
  OptionControl& low_details_box_;
  OptionControl& full_screen_box_;
  OptionControl& loot_list_;
  OptionControl& backup_box_;
  ImageButton apply_button_;
  ImageButton cancel_button_;
  KeyboardButtons keys_;
  WindowDrag drag_;
};

}  // namespace tolvane
