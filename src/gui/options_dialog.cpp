#include "gui/options_dialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>

#include <array>

#include "gui/message_box.h"

namespace tolvane {
namespace {

const wxColour kText(202, 202, 202);

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

wxChoice* List(wxWindow* parent, const wxRect& place, std::initializer_list<const char*> items) {
  wxArrayString choices;
  for (const char* item : items) choices.Add(Utf8(item));
  auto* list = new wxChoice(parent, wxID_ANY, place.GetTopLeft(), place.GetSize(), choices);
  list->SetBackgroundColour(wxColour(47, 60, 83));
  list->SetForegroundColour(kText);
  list->SetFont(wxFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS)));
  return list;
}

wxCheckBox* Check(wxWindow* parent, const wxRect& place, const char* text) {
  auto* box = new wxCheckBox(parent, wxID_ANY, Utf8(text), place.GetTopLeft(), place.GetSize());
  box->SetBackgroundColour(wxColour(34, 53, 83));
  box->SetFont(wxFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS)));
  box->SetForegroundColour(kText);
  return box;
}

}  // namespace

TForm1::TForm1(wxWindow* main_window, SettingsTable& settings)
    : SkinnedDialog(main_window, "Form1", Utf8("Опции")),
      settings_(settings),
      buttons_(*this),
      drag_(*this) {
  SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
  // In tab order.
  ComboBox1 =
      List(this, {100, 108, 93, 21}, {"640x480", "800x600", "1024x768", "1280x960", "1280x1024"});
  ComboBox2 = List(this, {100, 132, 93, 21}, {"32 Bit", "16 Bit"});
  ComboBox3 = List(this, {100, 156, 93, 21}, {"60 hz", "75 hz", "85 hz", "100 hz"});
  CheckBox1 = Check(this, {100, 182, 97, 17}, "Низкие детали");
  CheckBox2 = Check(this, {100, 200, 97, 17}, "Полный экран");
  ComboBox4 = List(this, {66, 221, 127, 21},
                   {"Нашедшему", "Случайно", "Случайно+спойл", "По очереди", "По очереди+спойл"});
  CheckBox3 = Check(this, {23, 58, 178, 17}, "Создать бэкап перед апдейтом");

  const wxRect apply(48, 256, 59, 25);
  const wxRect cancel(114, 256, 59, 25);
  SpeedButton1.Supported = false;
  SpeedButton2.Supported = false;
  buttons_.Add(SpeedButton1, apply, DrawFlatButton(skin_.GetSubBitmap(apply), Utf8("Применить")));
  buttons_.Add(SpeedButton2, cancel, DrawFlatButton(skin_.GetSubBitmap(cancel), Utf8("Отмена")));
  SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
  SpeedButton2.OnClick = [this] { SpeedButton2Click(); };

  Bind(wxEVT_PAINT, &TForm1::OnPaint, this);
  for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                          wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW}) {
    Bind(type, &TForm1::OnMouse, this);
  }
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { SpeedButton2Click(); });
  // Escape is "Отмена"; the lists and boxes keep Tab, Enter and Space for themselves.
  keys_.Cancel = &SpeedButton2;
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const auto key = KeyOf(event);
    if (key != KeyboardButtons::Key::kEscape || !keys_.Press(*key)) event.Skip();
  });
  FormCreate();
}

void TForm1::FormCreate() {
  GameOptions options;
  try {
    LoadGameOptions(options, settings_);
  } catch (const std::exception& error) {
    // Loading stops at the bad switch; the dialog works all the same.
    ShowOptions(options);
    ShowErrorBox(this, error.what());
    return;
  }
  ShowOptions(options);
}

void TForm1::ShowOptions(const GameOptions& options) {
  ComboBox1->SetSelection(options.resolution);
  ComboBox2->SetSelection(options.color_depth);
  ComboBox3->SetSelection(options.refresh_rate);
  ComboBox4->SetSelection(options.loot);
  CheckBox1->SetValue(options.low_details);
  CheckBox2->SetValue(options.full_screen);
  CheckBox3->SetValue(options.backup);
}

GameOptions TForm1::Options() const {
  return {ComboBox1->GetSelection(), ComboBox2->GetSelection(), ComboBox3->GetSelection(),
          ComboBox4->GetSelection(), CheckBox1->GetValue(),     CheckBox2->GetValue(),
          CheckBox3->GetValue()};
}

void TForm1::SpeedButton1Click() {
  try {
    ApplyGameOptions(Options(), settings_);
  } catch (const std::exception& error) {
    // The dialog stays open and the main window disabled until apply works or cancel.
    ShowErrorBox(this, error.what());
    return;
  }
  SpeedButton2Click();
}

void TForm1::SpeedButton2Click() {
  Hide();
  GiveBackMainWindow();
}

void TForm1::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.DrawBitmap(skin_, 0, 0);
  dc.SetTextForeground(kText);
  dc.SetFont(GetFont().Bold());
  dc.DrawText(Utf8("Опции апдейтера"), 59, 42);
  dc.DrawText(Utf8("Настроки игры"), 73, 88);
  dc.SetFont(GetFont());
  dc.DrawText(Utf8("Разрешение :"), 21, 111);
  dc.DrawText(Utf8("Цветность :"), 30, 135);
  dc.DrawText(Utf8("Частота :"), 41, 159);
  dc.DrawText(Utf8("Лут:"), 32, 224);
  buttons_.Paint(dc);
}

void TForm1::OnMouse(wxMouseEvent& event) {
  if (!drag_.Dragging() && buttons_.HandleMouse(event)) return;
  drag_.Handle(event);
}

}  // namespace tolvane
