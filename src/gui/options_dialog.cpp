/*
 * Paints and drives a small skinned window of hand-drawn lists and check boxes for the game's
 * options. The constructor puts the controls into form_ and keeps references to them; LoadOptions
 * fills them once, and from then on they hold the choices until OnApplyClicked collects them with
 * Options and writes them through settings_. A left press goes to the form first, then to the
 * buttons, then to dragging; keys go to the form, then to the buttons. The handlers change that
 * state and call Refresh, and OnPaint draws everything from it. Layout is in window units, so
 * mouse positions are converted on the way in and the paint DC is scaled.
 */
#include "gui/options_dialog.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gui/message_box.h"
#include "gui/window_units.h"
#include "launcher/launcher_texts.h"

namespace tolvane {
namespace {

const wxColour kText(202, 202, 202);
const wxColour kBoxFill(47, 60, 83);
const wxColour kBoxEdge(112, 132, 160);
const wxColour kListFill(30, 41, 61);
const wxColour kHighlight(62, 91, 150);
// Row height of an open list, in units. PaintOpenList and form_.Click both receive it, so the rows
// drawn and the rows clicked stay the same.
constexpr int kItemHeight = 16;

wxString Utf8(const std::string& text) { return wxString::FromUTF8(text); }

wxRect RectOf(const Place& place) { return {place.x, place.y, place.width, place.height}; }

// Takes the table's length from its type, so the text tables may differ in size. Every entry must
// be a non-null string, since each one is turned into a std::string.
template <std::size_t kCount>
std::vector<std::string> Items(const std::array<const char*, kCount>& texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

// Members are initialised in the order the header declares them, whatever the order written here,
// so the header decides in which order the controls are added and thus the tab order. form_ has to
// be declared before the references, because each of them is bound by calling Add on it.
// backup_box_ comes last although it is drawn highest, at y 58.
OptionsDialog::OptionsDialog(wxWindow* main_window, SettingsTable& settings)
    : SkinnedDialog(main_window, "options", Utf8(launcher_texts::kOptionsHeading)),
      settings_(settings),
      resolution_list_(form_.Add(OptionControl::List(
          {"640x480", "800x600", "1024x768", "1280x960", "1280x1024"}, {100, 108, 93, 21}))),
      color_depth_list_(form_.Add(
          OptionControl::List(Items(launcher_texts::kColorDepthItems), {100, 132, 93, 21}))),
      refresh_rate_list_(form_.Add(
          OptionControl::List(Items(launcher_texts::kRefreshRateItems), {100, 156, 93, 21}))),
      low_details_box_(
          form_.Add(OptionControl::Check(launcher_texts::kLowDetailsBox, {100, 182, 108, 17}))),
      full_screen_box_(
          form_.Add(OptionControl::Check(launcher_texts::kFullScreenBox, {100, 200, 108, 17}))),
      loot_list_(
          form_.Add(OptionControl::List(Items(launcher_texts::kLootItems), {66, 221, 127, 21}))),
      backup_box_(form_.Add(OptionControl::Check(launcher_texts::kBackupBox, {12, 58, 198, 17}))),
      drag_(*this) {
  const wxRect apply(48, 256, 59, 25);
  const wxRect cancel(114, 256, 59, 25);
  apply_button_.Supported = false;
  cancel_button_.Supported = false;
  // Both buttons get the whole row, so they settle on one font size: the largest, up to the skin's
  // text size, at which the wider caption fits 55 units (59 less a margin of 2 on each side).
  const std::vector<FlatCaption> row = {{Utf8(launcher_texts::kApplyButton), apply.width},
                                        {Utf8(launcher_texts::kCancelButton), cancel.width}};
  buttons_.Add(apply_button_, apply, FlatButton(row[0].text, row));
  buttons_.Add(cancel_button_, cancel, FlatButton(row[1].text, row));
  apply_button_.OnClick = [this] { OnApplyClicked(); };
  cancel_button_.OnClick = [this] { OnCancelClicked(); };

  Bind(wxEVT_PAINT, &OptionsDialog::OnPaint, this);
  for (const auto type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MIDDLE_DOWN,
        wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL}) {
    Bind(type, &OptionsDialog::OnMouse, this);
  }
  // The close event is not skipped, so the frame's default handling, which would destroy the
  // window, does not run; the dialog is only hidden and can be shown again.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancelClicked(); });
  keys_.Default = &apply_button_;
  keys_.Cancel = &cancel_button_;
  Bind(wxEVT_CHAR_HOOK, &OptionsDialog::OnKey, this);
  LoadOptions();
}

void OptionsDialog::LoadOptions() {
  // Declared outside the try block so that the handler can still show what was read before the
  // exception.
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

// The list options are zero-based positions in the item lists, so a resolution of 2 shows
// "1024x768". Reordering or inserting items changes what a stored number means. Values are not
// checked here; PaintControl copes with one that is out of range.
void OptionsDialog::ShowOptions(const GameOptions& options) {
  resolution_list_.Selection = options.resolution;
  color_depth_list_.Selection = options.color_depth;
  refresh_rate_list_.Selection = options.refresh_rate;
  loot_list_.Selection = options.loot;
  low_details_box_.Checked = options.low_details;
  full_screen_box_.Checked = options.full_screen;
  backup_box_.Checked = options.backup;
}

// The values are matched to the fields of GameOptions by position, with loot before the check
// boxes, unlike the order in the form. Two list choices exchanged here would still compile and be
// saved under each other's option.
GameOptions OptionsDialog::Options() const {
  return {resolution_list_.Selection, color_depth_list_.Selection, refresh_rate_list_.Selection,
          loot_list_.Selection,       low_details_box_.Checked,    full_screen_box_.Checked,
          backup_box_.Checked};
}

// ApplyGameOptions reports failure in two ways, by a returned reason or by an exception; both show
// a message and return early, leaving the choices on screen for another try. Success closes
// through the same path as cancel.
void OptionsDialog::OnApplyClicked() {
  // The dialog stays open and the main window disabled until apply works or cancel.
  try {
    if (const auto why = ApplyGameOptions(Options(), settings_)) {
      ShowErrorBox(this, *why);
      return;
    }
  } catch (const std::exception& error) {
    ShowErrorBox(this, error.what());
    return;
  }
  OnCancelClicked();
}

void OptionsDialog::OnCancelClicked() {
  form_.Reset();  // shown again, it starts without a focus or an open list
  Hide();
  GiveBackMainWindow();
}

void OptionsDialog::OnPaint(wxPaintEvent&) {
  // This buffered DC needs the wxBG_STYLE_PAINT background style, which the SkinnedDialog
  // constructor sets. Nothing is erased beforehand, so the skin is drawn first and covers the
  // previous frame.
  wxAutoBufferedPaintDC dc(this);
  DrawInUnits(dc, PixelsPerUnit(*this));
  DrawPicture(dc, skin_, {0, 0});
  dc.SetTextForeground(kText);
  dc.SetFont(SkinFont(kSkinTextPixels).Bold());
  dc.DrawLabel(Utf8(launcher_texts::kUpdaterOptionsHeading), wxRect(0, 42, size_.x, 14),
               wxALIGN_CENTRE_HORIZONTAL);
  dc.DrawLabel(Utf8(launcher_texts::kGameOptionsHeading), wxRect(0, 88, size_.x, 14),
               wxALIGN_CENTRE_HORIZONTAL);
  // Each list's caption ends just before it on its row, whatever the font's width.
  const std::pair<const char*, const OptionControl*> captions[] = {
      {launcher_texts::kResolutionCaption, &resolution_list_},
      {launcher_texts::kColorDepthCaption, &color_depth_list_},
      {launcher_texts::kRefreshRateCaption, &refresh_rate_list_},
      {launcher_texts::kLootCaption, &loot_list_}};
  for (const auto& [text, list] : captions) {
    const Place& place = list->place();
    // The caption's box starts at 8 and is place.x - 12 wide, so it ends 4 units before the list:
    // 8 + 88 = 96 for a list at 100, 8 + 54 = 62 for the loot list at 66.
    DrawFitted(dc, Utf8(text), wxRect(8, place.y, place.x - 12, place.height),
               wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
  }
  for (std::size_t i = 0; i < form_.Controls().size(); ++i) {
    PaintControl(dc, form_.Controls()[i], form_.Focused() == static_cast<int>(i));
  }
  buttons_.Paint(dc);
  buttons_.PaintFocus(dc, keys_.Focused());
  // Painted last because an open list can lie over the controls and buttons below its box.
  if (const OptionControl* open = form_.OpenList()) PaintOpenList(dc, *open);
}

// A check box: its square and mark, its caption beside it; a list: its box with the chosen item
// and the arrow. The focused control is framed.
void OptionsDialog::PaintControl(wxDC& dc, const OptionControl& control, bool focused) const {
  const wxRect place = RectOf(control.place());
  dc.SetTextForeground(kText);
  if (control.kind() == OptionControl::Kind::kCheck) {
    // The 11-unit square is centred on the row: in a row 17 high it starts (17 - 11) / 2 = 3 units
    // down, so the box at (100, 182) has its square at (101, 185) and its mark runs (103, 190),
    // (106, 193), (110, 187).
    const wxRect square(place.x + 1, place.y + (place.height - 11) / 2, 11, 11);
    dc.SetPen(wxPen(kBoxEdge));
    dc.SetBrush(wxBrush(kBoxFill));
    dc.DrawRectangle(square);
    if (control.Checked) {
      dc.SetPen(wxPen(kText, 2));
      dc.DrawLine(square.x + 2, square.y + 5, square.x + 5, square.y + 8);
      dc.DrawLine(square.x + 5, square.y + 8, square.x + 9, square.y + 2);
    }
    DrawFitted(dc, Utf8(control.caption()),
               wxRect(place.x + 16, place.y, place.width - 16, place.height),
               wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
  } else {
    dc.SetPen(wxPen(kBoxEdge));
    dc.SetBrush(wxBrush(kBoxFill));
    dc.DrawRectangle(place);
    // A selection outside the items, such as -1, leaves the box empty instead of reading past the
    // list.
    if (control.Selection >= 0 && control.Selection < static_cast<int>(control.items().size())) {
      DrawFitted(dc, Utf8(control.items()[static_cast<std::size_t>(control.Selection)]),
                 wxRect(place.x + 4, place.y, place.width - 20, place.height),
                 wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
    }
    // For the list at x 100, 93 wide, GetRight() is 192, so the arrow spans 181 to 188. The item's
    // text gets 93 - 20 = 73 units from 104 and so stops before it.
    const int ax = place.GetRight() - 11;
    const int ay = place.y + place.height / 2 - 2;
    const wxPoint arrow[] = {{ax, ay}, {ax + 7, ay}, {ax + 3, ay + 4}};
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kText));
    dc.DrawPolygon(3, arrow);
  }
  if (focused) {
    dc.SetPen(wxPen(kText, 1, wxPENSTYLE_DOT));
    // Without the transparent brush the rectangle would be filled and hide the control just
    // painted.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(place).Inflate(1));
  }
}

// The open list over everything else, its highlighted item marked.
void OptionsDialog::PaintOpenList(wxDC& dc, const OptionControl& list) const {
  // ListPlace gets the same window height and row height as form_.Click in OnMouse; if they
  // differed, a click could choose another row than the one under the pointer.
  const wxRect place = RectOf(list.ListPlace(size_.y, kItemHeight));
  dc.SetPen(wxPen(kBoxEdge));
  dc.SetBrush(wxBrush(kListFill));
  dc.DrawRectangle(place);
  dc.SetTextForeground(kText);
  for (std::size_t i = 0; i < list.items().size(); ++i) {
    const wxRect item(place.x + 1, place.y + 1 + static_cast<int>(i) * kItemHeight, place.width - 2,
                      kItemHeight);
    if (static_cast<int>(i) == list.Highlighted()) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(kHighlight));
      dc.DrawRectangle(item);
    }
    DrawFitted(dc, Utf8(list.items()[i]), wxRect(item).Deflate(3, 0),
               wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
  }
}

void OptionsDialog::OnMouse(wxMouseEvent& event) {
  const wxPoint at = ToUnits(*this, event.GetPosition());
  if (event.LeftDown() && form_.Click(at.x, at.y, size_.y, kItemHeight)) {
    Refresh(false);
    return;
  }
  if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
    // The wheel over a closed list steps its choice, as over a native one.
    for (std::size_t i = 0; i < form_.Controls().size(); ++i) {
      const OptionControl& control = form_.Controls()[i];
      if (control.kind() != OptionControl::Kind::kList || !control.place().Contains(at.x, at.y)) {
        continue;
      }
      form_.Focus(static_cast<int>(i));
      // Only the sign of the rotation counts: -120 and -240 both press Down once. Focus comes
      // first because Press has no control argument and works on the focused one.
      form_.Press(event.GetWheelRotation() < 0 ? OptionControl::Key::kDown
                                               : OptionControl::Key::kUp);
      Refresh(false);
    }
    return;
  }
  if (event.LeftDown()) Refresh(false);  // an open list closed
  // During a drag the buttons are passed over, so the drag sees every move and the release that
  // ends it. Otherwise an event the buttons do not take, such as a press on the bare skin, goes to
  // the drag.
  if (!drag_.Dragging() && buttons_.HandleMouse(event)) return;
  drag_.Handle(event);
}

// Tab goes round the controls; arrows, Home, End and Space work the focused one or the open list;
// Enter applies and Escape cancels unless a list is open.
void OptionsDialog::OnKey(wxKeyEvent& event) {
  using Key = OptionControl::Key;
  static constexpr std::pair<int, Key> kKeys[] = {{WXK_UP, Key::kUp},
                                                  {WXK_DOWN, Key::kDown},
                                                  {WXK_HOME, Key::kHome},
                                                  {WXK_END, Key::kEnd},
                                                  {WXK_SPACE, Key::kSpace},
                                                  {WXK_RETURN, Key::kEnter},
                                                  {WXK_NUMPAD_ENTER, Key::kEnter},
                                                  {WXK_ESCAPE, Key::kEscape}};
  if (event.GetKeyCode() == WXK_TAB) {
    form_.Tab(event.ShiftDown());
    Refresh(false);
    return;
  }
  const auto* key = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const auto& entry) {
    return entry.first == event.GetKeyCode();
  });
  // Press returns false for a key the form has no use for. Enter with no list open therefore falls
  // through to the code below and reaches the apply button.
  if (key != std::end(kKeys) && form_.Press(key->second)) {
    Refresh(false);
    return;
  }
  const auto button_key = KeyOf(event);
  // An empty KeyOf result equals neither key, so button_key is dereferenced only when it holds
  // one. Keys that nobody takes are skipped and go on to the normal handling.
  const bool dialogs =
      button_key == KeyboardButtons::Key::kEnter || button_key == KeyboardButtons::Key::kEscape;
  if (!dialogs || !keys_.Press(*button_key)) event.Skip();
}

}  // namespace tolvane
