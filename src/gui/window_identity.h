#pragma once
// What a launcher window shows of itself to the desktop besides its title (kApplicationTitle, in
// the taskbar and Alt-Tab, the same for every window): the launcher's icon, and its role, which
// tells the windows apart: "main", "options", "servers" or "reasons", the window manager's
// WM_WINDOW_ROLE on X11 and the window property kRoleProperty (a global atom naming the role) on
// Windows. Tests and desktop tools find a window by its role. Main thread only.

#include <wx/toplevel.h>

namespace tolvane {

// The Windows property that holds a window's role.
inline constexpr const wchar_t* kRoleProperty = L"TolvaneUpdater.Role";

class WindowIdentity {
 public:
  // Gives `window`, whose member this is, its icon and `role`.
  WindowIdentity(wxTopLevelWindow& window, const char* role);
  // On Windows the property goes with the window: a destroyed window must leave none behind.
  ~WindowIdentity();
  WindowIdentity(const WindowIdentity&) = delete;
  WindowIdentity& operator=(const WindowIdentity&) = delete;

 private:
  [[maybe_unused]] wxTopLevelWindow& window_;  // read on Windows alone
};

}  // namespace tolvane
