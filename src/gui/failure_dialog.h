#pragma once
// The reasons of a failed update run, one click away from its status: a skinned window over the
// main window with the reasons in words, which scroll by whole lines and can be selected and
// copied (ReasonsText), a button that puts them all on the clipboard, one that opens the folder of
// the log (what support asks for) and one that closes it. Main thread only.

#include <string>
#include <vector>

#include "gui/skinned_dialog.h"
#include "gui/window_drag.h"
#include "launcher/image_button.h"
#include "launcher/keyboard_buttons.h"
#include "launcher/reasons_text.h"

namespace tolvane {

class FailureDialog : public SkinnedDialog {
 public:
  // `log_folder`: the folder of the run log (a platform name), opened by its button.
  FailureDialog(wxWindow* main_window, std::string log_folder);

  // Shows `reasons` (Windows-1251) over the main window, which stays usable.
  void ShowReasons(const std::vector<std::string>& reasons);

 private:
  // The reasons broken into lines again for the window's font on its screen.
  void Relayout();
  void OnPaint(wxPaintEvent& event);
  void PaintText(wxDC& dc) const;
  void PaintScrollBar(wxDC& dc) const;
  void OnMouse(wxMouseEvent& event);
  // A press, drag or release in the text or on the scroll bar; false for the rest of the window.
  bool HandleTextMouse(const wxMouseEvent& event, const wxPoint& at);
  void OnKey(wxKeyEvent& event);
  void Copy(const std::string& utf8);
  void OpenLogFolder();

  std::string log_folder_;
  std::vector<std::string> reasons_;  // UTF-8
  ReasonsText text_;
  ImageButton copy_;
  ImageButton open_log_;
  ImageButton close_;
  KeyboardButtons keys_;
  WindowDrag drag_;
  bool selecting_ = false;
  int thumb_grip_ = -1;  // where the dragged thumb was taken, from its top; -1: not dragged
  int wheel_rest_ = 0;   // the wheel's turn not yet a whole notch
};

}  // namespace tolvane
