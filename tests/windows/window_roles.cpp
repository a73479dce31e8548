// Lists the launcher's windows on the desktop it runs on, one a line: its role (the window property
// that src/gui/window_identity.h gives every window), the X11 window wine shows it in (0 on
// Windows), and 1 when it is shown, 0 when hidden. The launcher's window check under wine
// (scripts/build-windows.sh --check) finds the windows by it, as every one bears the same title.
//   tolvane_window_roles.exe

#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK PrintRole(HWND window, LPARAM) {
  const HANDLE role = GetPropW(window, L"TolvaneUpdater.Role");
  char name[64];
  if (role == nullptr || GlobalGetAtomNameA(static_cast<ATOM>(reinterpret_cast<UINT_PTR>(role)),
                                            name, sizeof name) == 0) {
    return TRUE;
  }
  const auto x11_window = static_cast<unsigned long>(
      reinterpret_cast<UINT_PTR>(GetPropW(window, L"__wine_x11_whole_window")));
  std::printf("%s %lu %d\n", name, x11_window, IsWindowVisible(window) ? 1 : 0);
  return TRUE;
}

}  // namespace

int main() { return EnumWindows(PrintRole, 0) ? 0 : 1; }
