#include "gui/skin.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/region.h>

#include <algorithm>
#include <memory>

#include "gui/window_units.h"
#include "launcher/skin_region.h"

namespace tolvane {
namespace {

const wxColour kCutOut(255, 255, 255);
const wxColour kFrameDark(18, 22, 30);
const wxColour kFrameLight(58, 70, 92);
const wxColour kGold(201, 170, 106);

// A picture `size` units big with `scale` pixels to each, so that it is drawn at the screen's
// own resolution and shows sharp, and the DC that draws it in units.
class Canvas {
 public:
  Canvas(const wxSize& size, double scale) {
    bitmap_.CreateWithDIPSize(size, scale, 24);
    dc_.SelectObject(bitmap_);
    DrawInUnits(dc_, PixelsPerUnit(bitmap_));
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  wxMemoryDC& Dc() { return dc_; }
  // A graphics context on the picture, in units too (it takes the DC's scale); what it draws is
  // in the picture once the picture is taken.
  wxGraphicsContext& Graphics() {
    if (!gc_) gc_.reset(wxGraphicsContext::Create(dc_));
    return *gc_;
  }
  wxBitmap Picture() {
    gc_.reset();
    dc_.SelectObject(wxNullBitmap);
    return bitmap_;
  }

 private:
  wxBitmap bitmap_;
  wxMemoryDC dc_;
  std::unique_ptr<wxGraphicsContext> gc_;
};

// A rounded plate with a gold frame and a top-to-bottom gradient, on the cut-out colour.
void DrawPlate(wxGraphicsContext& gc, const wxRect2DDouble& plate, double radius,
               const wxColour& top, const wxColour& bottom) {
  gc.SetAntialiasMode(wxANTIALIAS_NONE);
  gc.SetPen(wxPen(kGold, 2));
  gc.SetBrush(gc.CreateLinearGradientBrush(0, plate.m_y, 0, plate.GetBottom(), top, bottom));
  gc.DrawRoundedRectangle(plate.m_x, plate.m_y, plate.m_width, plate.m_height, radius);
}

// The three pictures of a button at `place` of `skin`.
ButtonPictures DrawButton(const wxBitmap& skin, const wxRect& place, const wxString& text,
                          ButtonLook look) {
  const wxSize size = place.GetSize();
  const auto draw = [&](const wxColour& face, const wxColour& ink) {
    Canvas canvas(size, skin.GetScaleFactor());
    DrawPicture(canvas.Dc(), skin, -place.GetTopLeft());
    wxGraphicsContext& gc = canvas.Graphics();
    if (look != ButtonLook::kLink) {
      // The frame is a gold plate one unit larger than the face on every side, both filled: a
      // stroke along the last column and row lands on them with Cairo but past them with GDI+,
      // which left the right and bottom edges undrawn on Windows.
      const double radius = look == ButtonLook::kPlay ? 14 : 4;
      gc.SetPen(*wxTRANSPARENT_PEN);
      gc.SetBrush(wxBrush(kGold));
      gc.DrawRoundedRectangle(0, 0, size.x, size.y, radius);
      gc.SetBrush(gc.CreateLinearGradientBrush(0, 1, 0, size.y - 1, face, kFrameDark));
      gc.DrawRoundedRectangle(1, 1, size.x - 2, size.y - 2, radius - 1);
    }
    const int pixels = look == ButtonLook::kPlay ? 17 : 11;
    gc.SetFont(look == ButtonLook::kLink ? SkinFont(pixels) : SkinFont(pixels).Bold(), ink);
    double width = 0;
    double height = 0;
    gc.GetTextExtent(text, &width, &height);
    gc.DrawText(text, (size.x - width) / 2, (size.y - height) / 2);
    return canvas.Picture();
  };
  return {draw(wxColour(70, 84, 110), wxColour(210, 200, 180)),
          draw(wxColour(98, 116, 150), wxColour(255, 236, 190)),
          draw(wxColour(40, 48, 66), wxColour(170, 150, 110))};
}

}  // namespace

wxBitmap DrawMainSkin(double scale) {
  Canvas canvas({800, 599}, scale);
  canvas.Dc().SetBackground(wxBrush(kCutOut));
  canvas.Dc().Clear();
  wxGraphicsContext& gc = canvas.Graphics();
  // The body: a rounded plate with a darker field for the news page and the status area.
  DrawPlate(gc, {2, 10, 795, 586}, 22, kFrameLight, kFrameDark);
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.SetBrush(wxBrush(wxColour(10, 12, 18)));
  gc.DrawRectangle(12, 42, 774, 439);
  gc.SetBrush(wxBrush(wxColour(24, 29, 40)));
  gc.DrawRoundedRectangle(20, 496, 660, 74, 8);
  // The ornament at the top centre, with small gaps through which the desktop shows.
  gc.SetPen(wxPen(kGold, 2));
  gc.SetBrush(wxBrush(wxColour(40, 48, 66)));
  gc.DrawRoundedRectangle(330, 0, 140, 30, 10);
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.SetBrush(wxBrush(kCutOut));
  for (int x = 350; x < 460; x += 20) gc.DrawRectangle(x, 12, 6, 6);
  return canvas.Picture();
}

wxBitmap DrawDialogSkin(const wxString& heading, const wxSize& size, double scale) {
  Canvas canvas(size, scale);
  canvas.Dc().SetBackground(wxBrush(kCutOut));
  canvas.Dc().Clear();
  wxGraphicsContext& gc = canvas.Graphics();
  DrawPlate(gc, {2, 2, size.x - 5.0, size.y - 5.0}, 18, wxColour(36, 48, 84), wxColour(14, 20, 38));
  gc.SetFont(SkinFont(15).Bold(), kGold);
  double width = 0;
  double height = 0;
  gc.GetTextExtent(heading, &width, &height);
  gc.DrawText(heading, (size.x - width) / 2, 14);
  return canvas.Picture();
}

void ApplySkinRegion(wxTopLevelWindow& window, const wxBitmap& skin) {
  // The shape is in the window's pixels: one per unit where the toolkit scales the window.
  const wxSize size = ToPixels(window, skin.GetDIPSize());
  const wxImage image = skin.ConvertToImage();
  const int block = std::max(1, image.GetWidth() / std::max(1, size.x));
  wxRegion region;
  for (const PixelRun& run :
       KeptRuns(image.GetData(), image.GetWidth(), image.GetHeight(), block)) {
    region.Union(run.x, run.y, run.width, 1);
  }
  window.SetShape(region);
}

ButtonDrawing SkinnedButton(const wxString& text, ButtonLook look) {
  return [text, look](const wxBitmap& skin, const wxRect& place) {
    return DrawButton(skin, place, text, look);
  };
}

ButtonDrawing FlatButton(const wxString& text, std::vector<FlatCaption> row) {
  return [text, row](const wxBitmap& skin, const wxRect& place) -> ButtonPictures {
    constexpr int kMargin = 2;  // on either side of the caption
    Canvas canvas(place.GetSize(), skin.GetScaleFactor());
    wxDC& dc = canvas.Dc();
    DrawPicture(dc, skin, -place.GetTopLeft());
    int pixels = kSkinTextPixels;
    for (const FlatCaption& caption :
         row.empty() ? std::vector<FlatCaption>{{text, place.width}} : row) {
      pixels = FittedPixels(dc, caption.text, caption.width - 2 * kMargin, pixels);
    }
    dc.SetFont(SkinFont(pixels));
    dc.SetTextForeground(wxColour(232, 232, 232));
    dc.DrawLabel(text, wxRect(place.GetSize()).Deflate(kMargin, 0), wxALIGN_CENTRE);
    const wxBitmap picture = canvas.Picture();
    return {picture, picture, picture};
  };
}

}  // namespace tolvane
