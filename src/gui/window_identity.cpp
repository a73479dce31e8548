#include "gui/window_identity.h"

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

#include "gui/launcher_icon.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

namespace tolvane {
namespace {

// The icon at the sizes desktops ask for (title bars and taskbars at every scale, Alt-Tab), drawn
// from the picture of the menu entry; once, for every window.
const wxIconBundle& LauncherIcons() {
  static const wxIconBundle icons = [] {
    const wxBitmapBundle picture = wxBitmapBundle::FromSVG(kLauncherIconSvg, wxSize(64, 64));
    wxIconBundle bundle;
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
      wxIcon icon;
      icon.CopyFromBitmap(picture.GetBitmap(wxSize(size, size)));
      bundle.AddIcon(icon);
    }
    return bundle;
  }();
  return icons;
}

}  // namespace

WindowIdentity::WindowIdentity(wxTopLevelWindow& window, const char* role) : window_(window) {
  window.SetIcons(LauncherIcons());
#ifdef __WXGTK__
  gtk_window_set_role(GTK_WINDOW(window.GetHandle()), role);
#endif
#ifdef __WXMSW__
  const ATOM name = ::GlobalAddAtomW(wxString(role).wc_str());
  ::SetPropW(window.GetHWND(), kRoleProperty,
             reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(name)));
#endif
}

WindowIdentity::~WindowIdentity() {
#ifdef __WXMSW__
  const HANDLE name = ::RemovePropW(window_.GetHWND(), kRoleProperty);
  if (name != nullptr) ::GlobalDeleteAtom(static_cast<ATOM>(reinterpret_cast<UINT_PTR>(name)));
#endif
}

}  // namespace tolvane
