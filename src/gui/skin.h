#pragma once
// The launcher's default skin, drawn at start-up: the 800 x 599 background of the main window (its
// white surround is the cut-out colour) and the three pictures of every image button. Drawn in
// code rather than shipped as files, so that no image decoder is needed on any platform.

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/toplevel.h>

#include <array>

namespace tolvane {

struct ButtonPictures {
  wxBitmap pic;       // the pointer away
  wxBitmap pic_up;    // the pointer over it
  wxBitmap pic_down;  // pressed
};

enum class ButtonLook { kPlay, kWide, kCross, kLink };

// Every picture is drawn at `scale` pixels to each unit of the window (the screen's scale factor),
// so that it is sharp on a high-DPI screen; sizes and places are in the window's units.
wxBitmap DrawMainSkin(double scale);
// The skin of a dialog (220 x 300 for the options and the chooser): a dark blue rounded panel
// with a frame and `heading`.
wxBitmap DrawDialogSkin(const wxString& heading, const wxSize& size, double scale);
// A flat push button at `place` of `skin`: only its text on the skin, the same in every state.
ButtonPictures DrawFlatButton(const wxBitmap& skin, const wxRect& place, const wxString& text);

// Gives `window` the shape of `skin`: every pixel but those of the colour of its top-left pixel.
void ApplySkinRegion(wxTopLevelWindow& window, const wxBitmap& skin);
// The button at `place` of `skin`, whose picture a link-like button keeps under its text.
ButtonPictures DrawButton(const wxBitmap& skin, const wxRect& place, const wxString& text,
                          ButtonLook look);

}  // namespace tolvane
