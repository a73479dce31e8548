#pragma once
// The launcher's windows are laid out and drawn in units of their skins (the main window is
// 800 x 599 units). Where the toolkit scales for the screen itself (GTK, macOS) a unit is one of
// the window's own pixels and the toolkit maps it to the screen's; on Windows, where the launcher
// says it is per-monitor DPI aware, windows, pointers and drawing work in the screen's pixels, so
// a unit is PixelsPerUnit() of them there. Pictures are always drawn at the screen's resolution,
// never stretched.

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/window.h>

namespace tolvane {

// The window's pixels to one unit: 1 where the toolkit scales, the monitor's scale on Windows.
double PixelsPerUnit(const wxWindow& window);
// The screen's pixels to one unit of `window`: what pictures for it are drawn at.
double PictureScale(const wxWindow& window);
// The pixels of a DC on `picture` to one unit: 1 where the toolkit scales, its scale elsewhere.
double PixelsPerUnit(const wxBitmap& picture);

wxSize ToPixels(const wxWindow& window, const wxSize& units);
wxRect ToPixels(const wxWindow& window, const wxRect& units);
wxPoint ToPixels(const wxWindow& window, const wxPoint& units);
wxPoint ToUnits(const wxWindow& window, const wxPoint& pixels);

// Makes `dc` (of a window, or of a picture being drawn) take units.
void DrawInUnits(wxDC& dc, double pixels_per_unit);
// Draws `picture` with its top-left corner at `place` (in units), pixel for pixel.
void DrawPicture(wxDC& dc, const wxBitmap& picture, const wxPoint& place);

// The size of the skins' ordinary text, in units.
inline constexpr int kSkinTextPixels = 11;

// The skin's font, `pixels` units high whatever the desktop's font resolution: the text of a
// skin must fit the skin's fixed places.
wxFont SkinFont(int pixels);
// The skin's font of `pixels`, made smaller down to 8 until `text` is at most `width` units wide
// on `dc`: the desktop's fonts differ in width, and a skin's places do not grow.
wxFont SkinFontToFit(const wxDC& dc, const wxString& text, int width, int pixels);
// The size in pixels of that font.
int FittedPixels(const wxDC& dc, const wxString& text, int width, int pixels);
// `text` in `box` in the skin's ordinary font, or as much smaller as it takes to fit its width.
void DrawFitted(wxDC& dc, const wxString& text, const wxRect& box, int alignment);

}  // namespace tolvane
