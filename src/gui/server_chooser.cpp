/*
 * Offers two game servers and a cancel button, and turns a click into a client start. Each server
 * button passes its own setting number to Launch, which hands it to LaunchClient together with
 * settings_. A started client ends the program through close_main_window_; a failure or cancel
 * shows and enables the main window again. Mouse and keyboard both end in the same OnClick
 * handlers.
 */
#include "gui/server_chooser.h"

#include <wx/dcbuffer.h>

#include "gui/message_box.h"
#include "gui/window_units.h"
#include "launcher/client_launch.h"
#include "launcher/launcher_texts.h"

namespace tolvane {

ServerChooser::ServerChooser(wxWindow* main_window, const SettingsTable& settings,
                             std::function<void()> close_main_window)
    : SkinnedDialog(main_window, "servers",
                    wxString::FromUTF8(launcher_texts::kServerChooserHeading)),
      settings_(settings),
      close_main_window_(std::move(close_main_window)) {
  const wxRect first(20, 90, 180, 60);
  const wxRect second(20, 170, 180, 60);
  const wxRect cancel(70, 256, 70, 25);
  buttons_.Add(first_server_button_, first, SkinnedButton("Interlude", ButtonLook::kWide));
  buttons_.Add(second_server_button_, second, SkinnedButton("Vastel", ButtonLook::kWide));
  cancel_button_.Supported = false;
  buttons_.Add(cancel_button_, cancel,
               FlatButton(wxString::FromUTF8(launcher_texts::kCancelButton)));
  first_server_button_.OnClick = [this] { Launch(siRunCustom); };
  second_server_button_.OnClick = [this] { Launch(siRunCustom2); };
  cancel_button_.OnClick = [this] { OnCancelClicked(); };

  Bind(wxEVT_PAINT, &ServerChooser::OnPaint, this);
  for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW}) {
    // The result is dropped because nothing else here uses the mouse; unlike the options dialog,
    // this window cannot be dragged.
    Bind(type, [this](wxMouseEvent& event) { buttons_.HandleMouse(event); });
  }
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancelClicked(); });
  // The servers and the cancel button are reached with Tab; Escape is the cancel button.
  for (ImageButton* button : {&first_server_button_, &second_server_button_, &cancel_button_})
    keys_.Add(*button);
  keys_.Cancel = &cancel_button_;
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const auto key = KeyOf(event);
    // Keys that are unknown or not taken are skipped so that normal handling still sees them.
    // After a taken key the window is redrawn, since the focus frame may have moved.
    if (!key || !keys_.Press(*key)) return event.Skip();
    Refresh(false);
  });
}

// Only a client that started ends the launcher; otherwise the main window comes back with the
// reason, and the player may fix the folder and play again.
void ServerChooser::Launch(int setting) {
  if (const auto why = LaunchClient(settings_, setting)) {
    // The main window has to be visible and enabled before the message box opens, as it is the
    // box's parent.
    OnCancelClicked();
    ShowErrorBox(main_window_, *why);
    return;
  }
  // The callback must not delete this chooser before it returns, because Hide still runs on it
  // afterwards.
  close_main_window_();
  Hide();
}

void ServerChooser::OnCancelClicked() {
  Hide();
  main_window_->Show();
  GiveBackMainWindow();
}

void ServerChooser::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  DrawInUnits(dc, PixelsPerUnit(*this));
  DrawPicture(dc, skin_, {0, 0});
  dc.SetFont(SkinFont(kSkinTextPixels).Bold());
  dc.SetTextForeground(wxColour(202, 202, 202));
  dc.DrawLabel(wxString::FromUTF8(launcher_texts::kChooseServer), wxRect(0, 55, size_.x, 14),
               wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
  buttons_.Paint(dc);
  // Drawn after the buttons, whose pictures would otherwise cover the focus mark.
  buttons_.PaintFocus(dc, keys_.Focused());
}

}  // namespace tolvane
