#include "gui/skin.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/region.h>

#include <memory>

#include "launcher/skin_region.h"

namespace tolvane {
namespace {

const wxColour kCutOut(255, 255, 255);
const wxColour kFrameDark(18, 22, 30);
const wxColour kFrameLight(58, 70, 92);
const wxColour kGold(201, 170, 106);

// A picture `size` big in the window's units with `scale` pixels to each, so that it is drawn at
// the screen's own resolution (2 on a GTK scale of 2) and shows sharp.
wxBitmap Canvas(const wxSize& size, double scale) {
  wxBitmap bitmap;
  bitmap.CreateWithDIPSize(size, scale, 24);
  return bitmap;
}

std::unique_ptr<wxGraphicsContext> ContextFor(wxMemoryDC& dc) {
  return std::unique_ptr<wxGraphicsContext>(wxGraphicsContext::Create(dc));
}

// A rounded plate with a gold frame and a top-to-bottom gradient, on the cut-out colour.
void DrawPlate(wxGraphicsContext& gc, const wxRect2DDouble& plate, double radius,
               const wxColour& top, const wxColour& bottom) {
  gc.SetAntialiasMode(wxANTIALIAS_NONE);
  gc.SetPen(wxPen(kGold, 2));
  gc.SetBrush(gc.CreateLinearGradientBrush(0, plate.m_y, 0, plate.GetBottom(), top, bottom));
  gc.DrawRoundedRectangle(plate.m_x, plate.m_y, plate.m_width, plate.m_height, radius);
}

}  // namespace

wxBitmap DrawMainSkin(double scale) {
  wxBitmap skin = Canvas({800, 599}, scale);
  wxMemoryDC dc(skin);
  dc.SetBackground(wxBrush(kCutOut));
  dc.Clear();
  const auto gc = ContextFor(dc);
  // The body: a rounded plate with a darker field for the news page and the status area.
  DrawPlate(*gc, {2, 10, 795, 586}, 22, kFrameLight, kFrameDark);
  gc->SetPen(*wxTRANSPARENT_PEN);
  gc->SetBrush(wxBrush(wxColour(10, 12, 18)));
  gc->DrawRectangle(12, 42, 774, 439);
  gc->SetBrush(wxBrush(wxColour(24, 29, 40)));
  gc->DrawRoundedRectangle(20, 496, 660, 74, 8);
  // The ornament at the top centre, with small gaps through which the desktop shows.
  gc->SetPen(wxPen(kGold, 2));
  gc->SetBrush(wxBrush(wxColour(40, 48, 66)));
  gc->DrawRoundedRectangle(330, 0, 140, 30, 10);
  gc->SetPen(*wxTRANSPARENT_PEN);
  gc->SetBrush(wxBrush(kCutOut));
  for (int x = 350; x < 460; x += 20) gc->DrawRectangle(x, 12, 6, 6);
  dc.SelectObject(wxNullBitmap);
  return skin;
}

wxBitmap DrawDialogSkin(const wxString& heading, const wxSize& size, double scale) {
  wxBitmap skin = Canvas(size, scale);
  wxMemoryDC dc(skin);
  dc.SetBackground(wxBrush(kCutOut));
  dc.Clear();
  const auto gc = ContextFor(dc);
  DrawPlate(*gc, {2, 2, size.x - 5.0, size.y - 5.0}, 18, wxColour(36, 48, 84),
            wxColour(14, 20, 38));
  gc->SetFont(wxFont(wxFontInfo(11).Bold()), kGold);
  double width = 0;
  double height = 0;
  gc->GetTextExtent(heading, &width, &height);
  gc->DrawText(heading, (size.x - width) / 2, 14);
  dc.SelectObject(wxNullBitmap);
  return skin;
}

ButtonPictures DrawFlatButton(const wxBitmap& skin, const wxRect& place, const wxString& text) {
  wxBitmap bitmap = Canvas(place.GetSize(), skin.GetScaleFactor());
  wxMemoryDC dc(bitmap);
  dc.DrawBitmap(skin, -place.x, -place.y);
  dc.SetTextForeground(wxColour(232, 232, 232));
  dc.SetFont(wxFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS)));
  dc.DrawLabel(text, wxRect(place.GetSize()), wxALIGN_CENTRE);
  dc.SelectObject(wxNullBitmap);
  return {bitmap, bitmap, bitmap};
}

void ApplySkinRegion(wxTopLevelWindow& window, const wxBitmap& skin) {
  // The shape is in the window's units: a pixel of each, as the screen's scale draws it.
  const wxSize size = skin.GetDIPSize();
  const wxImage image = skin.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_NEAREST);
  wxRegion region;
  for (const PixelRun& run : KeptRuns(image.GetData(), image.GetWidth(), image.GetHeight())) {
    region.Union(run.x, run.y, run.width, 1);
  }
  window.SetShape(region);
}

ButtonPictures DrawButton(const wxBitmap& skin, const wxRect& place, const wxString& text,
                          ButtonLook look) {
  const wxSize size = place.GetSize();
  const auto draw = [&](const wxColour& face, const wxColour& ink) {
    wxBitmap bitmap = Canvas(size, skin.GetScaleFactor());
    wxMemoryDC dc(bitmap);
    dc.DrawBitmap(skin, -place.x, -place.y);
    const auto gc = ContextFor(dc);
    if (look != ButtonLook::kLink) {
      gc->SetPen(wxPen(kGold, 1));
      gc->SetBrush(gc->CreateLinearGradientBrush(0, 0, 0, size.y, face, kFrameDark));
      gc->DrawRoundedRectangle(0, 0, size.x - 1, size.y - 1, look == ButtonLook::kPlay ? 14 : 4);
    }
    const int points = look == ButtonLook::kPlay ? 13 : 8;
    gc->SetFont(wxFont(wxFontInfo(points).Bold(look != ButtonLook::kLink)), ink);
    double width = 0;
    double height = 0;
    gc->GetTextExtent(text, &width, &height);
    gc->DrawText(text, (size.x - width) / 2, (size.y - height) / 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
  };
  return {draw(wxColour(70, 84, 110), wxColour(210, 200, 180)),
          draw(wxColour(98, 116, 150), wxColour(255, 236, 190)),
          draw(wxColour(40, 48, 66), wxColour(170, 150, 110))};
}

}  // namespace tolvane
