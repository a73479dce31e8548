#pragma once
// The reasons of a failed update run, one click away from its status: a skinned window over the
// main window with the reasons in words, a button that opens the folder of the log (what support
// asks for) and one that closes it. Main thread only.

#include <string>
#include <vector>

#include "gui/skinned_dialog.h"
#include "gui/window_drag.h"
#include "launcher/image_button.h"

namespace tolvane {

class FailureDialog : public SkinnedDialog {
 public:
  // `log_folder`: the folder of the run log (a platform name), opened by its button.
  FailureDialog(wxWindow* main_window, std::string log_folder);

  // Shows `reasons` (Windows-1251) over the main window, which stays usable.
  void ShowReasons(const std::vector<std::string>& reasons);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OpenLogFolder();

  std::string log_folder_;
  wxString text_;
  ImageButton open_log_;
  ImageButton close_;
  WindowDrag drag_;
};

}  // namespace tolvane
