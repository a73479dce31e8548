#pragma once
// The launcher's default skin, drawn at start-up: the 800 x 599 background of the main window (its
// white surround is the cut-out colour) and the three pictures of every image button. Drawn in
// code rather than shipped as files, so that no image decoder is needed on any platform.

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/toplevel.h>

#include <functional>
#include <vector>

namespace tolvane {

struct ButtonPictures {
  wxBitmap pic;       // the pointer away
  wxBitmap pic_up;    // the pointer over it
  wxBitmap pic_down;  // pressed
};

enum class ButtonLook { kPlay, kWide, kCross, kLink };

// Every picture is drawn at `scale` pixels to each unit of the window (PictureScale), so that it
// is sharp on a high-DPI screen; sizes and places are in units (see window_units.h).
wxBitmap DrawMainSkin(double scale);
// The skin of a dialog (220 x 300 for the options and the chooser): a dark blue rounded panel
// with a frame and `heading`.
wxBitmap DrawDialogSkin(const wxString& heading, const wxSize& size, double scale);

// Gives `window` the shape of `skin`: every pixel but those of the colour of its top-left pixel.
void ApplySkinRegion(wxTopLevelWindow& window, const wxBitmap& skin);

// How a button's pictures are drawn at `place` of a skin, at the skin's scale.
using ButtonDrawing = std::function<ButtonPictures(const wxBitmap& skin, const wxRect& place)>;
// A button of its own look, whose picture a link-like button keeps under its text.
ButtonDrawing SkinnedButton(const wxString& text, ButtonLook look);
// A caption of a row of flat buttons, and the width of its button in units.
struct FlatCaption {
  wxString text;
  int width;
};
// A flat push button: only its text on the skin, the same in every state. Buttons side by side
// show their captions in one size: `row` holds the captions of the row, this one's among them, and
// each is drawn in the largest size at which every one fits its button (a caption made smaller on
// its own looked out of place beside the others). An empty `row`: the button stands alone.
ButtonDrawing FlatButton(const wxString& text, std::vector<FlatCaption> row = {});

}  // namespace tolvane
