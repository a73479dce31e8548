/*
 * Converts between the units of a skin and the pixels of a window or picture, and draws text and
 * pictures by that measure. The conversions all take their factor from PixelsPerUnit, which is 1
 * where the toolkit scales by itself. Text is fitted by measuring ever smaller fonts on the target
 * DC, while pictures are drawn with the DC's scale lifted for the moment.
 */
#include "gui/window_units.h"

#include <wx/math.h>

namespace tolvane {
namespace {

// GTK and macOS map a window's pixels and a picture's DC to the screen themselves.
#ifdef wxHAS_DPI_INDEPENDENT_PIXELS
constexpr bool kToolkitScales = true;
#else
constexpr bool kToolkitScales = false;
#endif

}  // namespace

double PixelsPerUnit(const wxWindow& window) {
  return kToolkitScales ? 1.0 : window.GetDPIScaleFactor();
}

double PixelsPerUnit(const wxBitmap& picture) {
  return kToolkitScales ? 1.0 : picture.GetScaleFactor();
}

// One of the two factors is 1 on each platform, so the product never scales twice.
double PictureScale(const wxWindow& window) {
  return window.GetContentScaleFactor() * PixelsPerUnit(window);
}

wxSize ToPixels(const wxWindow& window, const wxSize& units) {
  const double scale = PixelsPerUnit(window);
  return {wxRound(units.x * scale), wxRound(units.y * scale)};
}

wxRect ToPixels(const wxWindow& window, const wxRect& units) {
  return {ToPixels(window, units.GetTopLeft()), ToPixels(window, units.GetSize())};
}

wxPoint ToPixels(const wxWindow& window, const wxPoint& units) {
  const double scale = PixelsPerUnit(window);
  return {wxRound(units.x * scale), wxRound(units.y * scale)};
}

// Truncates where ToPixels rounds: at a scale of 1.5, pixel 2 gives 1.33 and so unit 1, which
// covers the pixels from 1.5 to 3.
wxPoint ToUnits(const wxWindow& window, const wxPoint& pixels) {
  const double scale = PixelsPerUnit(window);
  return {static_cast<int>(pixels.x / scale), static_cast<int>(pixels.y / scale)};
}

void DrawInUnits(wxDC& dc, double pixels_per_unit) {
  dc.SetUserScale(pixels_per_unit, pixels_per_unit);
}

void DrawPicture(wxDC& dc, const wxBitmap& picture, const wxPoint& place) {
  double x_scale = 1.0;
  double y_scale = 1.0;
  dc.GetUserScale(&x_scale, &y_scale);
  if (x_scale == 1.0 && y_scale == 1.0) {
    dc.DrawBitmap(picture, place);
    return;
  }
  // Under a scale the bitmap would be stretched: it is placed in pixels instead.
  dc.SetUserScale(1.0, 1.0);
  // At a scale of 1.5 the place (11, 20) becomes pixel (17, 30).
  dc.DrawBitmap(picture, wxRound(place.x * x_scale), wxRound(place.y * y_scale));
  // The caller goes on drawing in units, so its scale is put back.
  dc.SetUserScale(x_scale, y_scale);
}

wxFont SkinFont(int pixels) {
  return wxFont(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS));
}

void DrawFitted(wxDC& dc, const wxString& text, const wxRect& box, int alignment) {
  dc.SetFont(SkinFontToFit(dc, text, box.width, kSkinTextPixels));
  dc.DrawLabel(text, box, alignment);
}

wxFont SkinFontToFit(const wxDC& dc, const wxString& text, int width, int pixels) {
  return SkinFont(FittedPixels(dc, text, width, pixels));
}

// Tries one pixel less each time and stops at 8 even if the text is still too wide. A start at 8
// or below comes back unchanged. The font is handed to the measurement, so the DC keeps its own.
int FittedPixels(const wxDC& dc, const wxString& text, int width, int pixels) {
  constexpr int kSmallest = 8;
  for (;; --pixels) {
    const wxFont font = SkinFont(pixels);
    wxCoord text_width = 0;
    dc.GetTextExtent(text, &text_width, nullptr, nullptr, nullptr, &font);
    if (text_width <= width || pixels <= kSmallest) return pixels;
  }
}

}  // namespace tolvane
