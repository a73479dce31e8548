#include "gui/main_window.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/region.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstdlib>

#include "gui/message_box.h"
#include "gui/window_units.h"
#include "launcher/desktop_shortcut.h"
#include "launcher/launcher_texts.h"
#include "launcher/startup.h"
#include "platform/desktop.h"
#include "settings/download_settings.h"
#include "transfer/download_pace.h"

namespace tolvane {
namespace {

constexpr const char* kUpdaterVersionUrl = TOLVANE_UPDATER_VERSION_URL;
// Checked when the build was configured; see TOLVANE_UPDATER_PUBLIC_KEY.
constexpr const char* kTrustedKeys = TOLVANE_TRUSTED_KEYS;
constexpr const char* kChannel = TOLVANE_CHANNEL;  // see TOLVANE_UPDATER_CHANNEL

struct ButtonPlace {
  MainButton button;
  wxRect rect;
  const char* text;
  ButtonLook look;
};
// In the order of MainButton: a later one lies over an earlier one.
const std::array<ButtonPlace, kMainButtonCount> kButtons = {{
    {MainButton::kPlay, {686, 485, 96, 99}, launcher_texts::kPlayButton, ButtonLook::kPlay},
    {MainButton::kCheck, {575, 506, 101, 27}, launcher_texts::kCheckButton, ButtonLook::kWide},
    {MainButton::kQuit, {575, 535, 101, 27}, launcher_texts::kQuitButton, ButtonLook::kWide},
    {MainButton::kClose, {768, 15, 20, 20}, launcher_texts::kCloseButton, ButtonLook::kCross},
    {MainButton::kOptions, {715, 18, 52, 15}, launcher_texts::kOptionsLink, ButtonLook::kLink},
    {MainButton::kUpdateUpdater,
     {555, 18, 150, 15},
     launcher_texts::kUpdateUpdaterLink,
     ButtonLook::kLink},
    {MainButton::kFullClient,
     {10, 18, 150, 15},
     launcher_texts::kFullClientLink,
     ButtonLook::kLink},
    {MainButton::kCancelFullClient,
     {575, 535, 101, 27},
     launcher_texts::kCancelFullClientButton,
     ButtonLook::kWide},
}};

// Beside the status line, where texts::kUpdateFailed ends.
const wxRect kReasonsLink(414, 510, 84, 16);

const wxSize kSkinSize(800, 599);
const wxRect kNewsPanelPlace(12, 42, 774, 439);
// The engine's own frame lies outside the panel.
const wxRect kNewsViewPlace(-2, -2, 778, 443);
const wxString kBlankPage = "about:blank";
const wxPoint kParked(-4000, -4000);

// `text` in `box` in the skin's ordinary font (smaller where it would not fit) and `colour`.
void DrawLabel(wxDC& dc, const wxRect& box, const wxString& text, const wxColour& colour,
               int alignment) {
  dc.SetTextForeground(colour);
  DrawFitted(dc, text, box, alignment | wxALIGN_TOP);
}

void DrawGauge(wxDC& dc, const wxRect& box, int percent, const wxColour& fill) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawRectangle(box);
  // GDI+ draws a rectangle of no width as a line of one pixel.
  const int filled = box.width * percent / 100;
  if (filled <= 0) return;
  dc.SetBrush(wxBrush(fill));
  dc.DrawRectangle(box.x, box.y, filled, box.height);
}

}  // namespace

MainWindow::MainWindow()
    : wxFrame(nullptr, wxID_ANY, kApplicationTitle, wxDefaultPosition, kSkinSize,
              wxFRAME_SHAPED | wxBORDER_NONE),
      state_(main_thread_),
      full_client_(
          state_, main_thread_,
          {.message = [this](const std::string& text) { ShowPlainMessage(this, Shown(text)); },
           .close = [this] { Close(); }}),
      buttons_(*this, skin_),
      drag_(*this),
      startup_timer_(this) {
  SetClientSize(ToPixels(*this, kSkinSize));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // A list that does not read (the build checks its form) trusts a key nobody holds: every
  // manifest is refused, with its reason, rather than none checked.
  state_.TrustedKeys = minisign::ParsePublicKeyList(kTrustedKeys)
                           .value_or(std::vector<minisign::PublicKey>{minisign::PublicKey{}});
  state_.Channel = kChannel;
  skin_ = DrawMainSkin(PictureScale(*this));
  CreateControls();
  state_.OnChange = [this] {
    buttons_.ForgetHidden();
    Refresh(false);
  };
  Bind(wxEVT_PAINT, &MainWindow::OnPaint, this);
  Bind(wxEVT_TIMER, &MainWindow::OnStartupTimer, this);
  Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnClose, this);
  Bind(wxEVT_DPI_CHANGED, &MainWindow::OnDpiChanged, this);
  for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                          wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW}) {
    Bind(type, &MainWindow::OnMouse, this);
  }
  Centre();
  StartUp();
  if (started_up_) startup_timer_.StartOnce(1000);
}

void MainWindow::FitToSkin() {
  SetClientSize(ToPixels(*this, kSkinSize));
  PlaceNewsPanel(state_.NewsPanelVisible());
  news_view_->SetSize(ToPixels(*this, kNewsViewPlace));
}

void MainWindow::PlaceNewsPanel(bool shown) {
  const wxRect place = ToPixels(*this, kNewsPanelPlace);
  news_panel_->SetSize(wxRect(shown ? place.GetTopLeft() : kParked, place.GetSize()));
}

void MainWindow::OnDpiChanged(wxDPIChangedEvent&) {
  skin_ = DrawMainSkin(PictureScale(*this));
  buttons_.Redraw();
  FitToSkin();
  ApplySkinRegion(*this, skin_);
  Refresh(false);
}

void MainWindow::CreateControls() {
  for (const ButtonPlace& place : kButtons) {
    buttons_.Add(state_.Button(place.button), place.rect,
                 SkinnedButton(wxString::FromUTF8(place.text), place.look));
  }
  state_.Button(MainButton::kPlay).OnClick = [this] { Guarded([this] { OnPlayClicked(); }); };
  state_.Button(MainButton::kCheck).OnClick = [this] { Guarded([this] { OnCheckClicked(); }); };
  state_.Button(MainButton::kQuit).OnClick = [this] { Close(); };
  state_.Button(MainButton::kClose).OnClick = [this] { Close(); };
  state_.Button(MainButton::kOptions).OnClick = [this] {
    Disable();
    if (ShowOptionsDialog) ShowOptionsDialog();
  };
  state_.Button(MainButton::kUpdateUpdater).OnClick = [this] {
    Guarded([this] { OnUpdateUpdaterClicked(); });
  };
  state_.Button(MainButton::kFullClient).OnClick = [this] {
    Guarded([this] { full_client_.Download(); });
  };
  state_.Button(MainButton::kCancelFullClient).OnClick = [this] { full_client_.CancelDownload(); };
  buttons_.Add(
      state_.ReasonsLink(), kReasonsLink,
      SkinnedButton(wxString::FromUTF8(launcher_texts::kFailureDetailsLink), ButtonLook::kLink));
  state_.ReasonsLink().OnClick = [this] {
    if (ShowFailureReasons) ShowFailureReasons(state_.FailureReasons());
  };
  // Enter plays while the play button is there; Tab goes round the buttons in reading order, the
  // reasons' link among them while it is shown.
  for (ImageButton* button :
       {&state_.Button(MainButton::kFullClient), &state_.Button(MainButton::kUpdateUpdater),
        &state_.Button(MainButton::kOptions), &state_.Button(MainButton::kClose),
        &state_.ReasonsLink(), &state_.Button(MainButton::kPlay),
        &state_.Button(MainButton::kCheck), &state_.Button(MainButton::kQuit),
        &state_.Button(MainButton::kCancelFullClient)}) {
    keys_.Add(*button);
  }
  keys_.Default = &state_.Button(MainButton::kPlay);
  Bind(wxEVT_CHAR_HOOK, &MainWindow::OnKey, this);

  // The embedded browser draws itself even inside a hidden panel, so until the first page has
  // come the panel waits outside the window instead of hidden.
  news_panel_ = new wxPanel(this, wxID_ANY, kParked, ToPixels(*this, kNewsPanelPlace.GetSize()),
                            wxBORDER_NONE);
  const wxRect view = ToPixels(*this, kNewsViewPlace);
  news_view_ = wxWebView::New(news_panel_, wxID_ANY, wxString(), view.GetTopLeft(), view.GetSize());
  // The engine's menu speaks English and offers nothing a news panel needs.
  news_view_->EnableContextMenu(false);
  news_view_->Bind(wxEVT_WEBVIEW_NAVIGATING, &MainWindow::OnNewsNavigating, this);
  news_view_->Bind(wxEVT_WEBVIEW_NEWWINDOW, &MainWindow::OnNewsNewWindow, this);
  news_view_->Bind(wxEVT_WEBVIEW_NAVIGATED, &MainWindow::OnNewsNavigated, this);
  news_view_->Bind(wxEVT_WEBVIEW_ERROR, &MainWindow::OnNewsError, this);
  news_view_->Bind(wxEVT_WEBVIEW_LOADED, &MainWindow::OnNewsLoaded, this);
}

// Outside a game folder (started from a menu, say) one message says what is missing and the
// launcher ends before any window shows; so does any other start-up step that fails.
void MainWindow::StartUp() {
  started_up_ = false;
  if (const auto missing = MissingGameFiles()) {
    ShowErrorBox(this, *missing);
    return;
  }
  SettingsTable& settings = state_.Settings();
  try {
    LoadSettings(settings);  // there, as just seen; one gone since fails at its first value
    DownloadPace::Shared().SetBytesPerSecond(LimitRateSetting(settings[siBaseDir]) * 1024);
    state_.SetVersionText(VersionLabel(ReadVersionLines()));
  } catch (const std::exception& error) {
    ShowErrorBox(this, error.what());
    return;
  }
  if (const auto failure = MakeDesktopShortcutOnce(settings)) LogWindowFailure(*failure);
  started_up_ = true;
  ApplySkinRegion(*this, skin_);
  Guarded([this] { CheckUpdaterVersion(); });
}

void MainWindow::CheckUpdaterVersion() {
  const std::string remote = FetchUpdaterVersion(kUpdaterVersionUrl);
  if (UpdaterIsCurrent(remote, LocalVersionText(ReadVersionLines()))) return;
  ShowPlainMessage(this, wxString::FromUTF8(launcher_texts::kUpdaterUpdateFound));
  // A script that does not start leaves this launcher as it is, and it goes on.
  if (const auto why = StartUpdaterUpdate(state_.Settings(), remote)) {
    ShowErrorBox(this, *why);
    return;
  }
  started_up_ = false;
  handed_over_ = true;
}

void MainWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  DrawInUnits(dc, PixelsPerUnit(*this));
  DrawPicture(dc, skin_, {0, 0});
  DrawGauge(dc, {127, 531, 430, 5}, state_.FileGauge().Percent(), wxColour(62, 91, 150));
  DrawGauge(dc, {127, 546, 430, 5}, state_.TotalPercent(), wxColour(142, 65, 73));
  const wxColour caption(133, 157, 179);
  // The captions end just before their gauges.
  DrawLabel(dc, {20, 526, 103, 13}, wxString::FromUTF8(launcher_texts::kFileGaugeCaption), caption,
            wxALIGN_RIGHT);
  DrawLabel(dc, {20, 540, 103, 13}, wxString::FromUTF8(launcher_texts::kTotalGaugeCaption), caption,
            wxALIGN_RIGHT);
  const wxColour status_colour(94, 127, 143);
  const wxString status = Shown(state_.ShownStatus());
  if (state_.ReasonsLink().Visible) {
    // The status ends where its link begins, whatever its length.
    DrawLabel(dc, {128, 512, kReasonsLink.x - 132, 13}, status, status_colour, wxALIGN_RIGHT);
  } else {
    DrawLabel(dc, {128, 512, 429, 13}, status, status_colour, wxALIGN_CENTRE_HORIZONTAL);
  }
  // Under the gauges: the file of the queue's, the bytes, the speed and the time left.
  DrawLabel(dc, {128, 553, 429, 13}, wxString::FromUTF8(state_.ProgressLine()), caption,
            wxALIGN_CENTRE_HORIZONTAL);
  if (const auto& failure = state_.NewsFailure()) {
    const wxRect& news = kNewsPanelPlace;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(22, 30, 45)));
    dc.DrawRectangle(news);
    dc.SetFont(SkinFont(17).Bold());
    dc.SetTextForeground(wxColour(228, 220, 207));
    dc.DrawLabel(wxString::FromUTF8(launcher_texts::kNewsUnavailable),
                 {news.x, news.y + 190, news.width, 24}, wxALIGN_CENTRE_HORIZONTAL);
    DrawLabel(dc, {news.x + 40, news.y + 222, news.width - 80, 14},
              wxString::FromUTF8(launcher_texts::kNewsUnavailableHint), wxColour(133, 157, 179),
              wxALIGN_CENTRE_HORIZONTAL);
    DrawLabel(dc, {news.x + 40, news.y + 240, news.width - 80, 14}, wxString::FromUTF8(*failure),
              wxColour(94, 127, 143), wxALIGN_CENTRE_HORIZONTAL);
  }
  if (state_.NewsPanelVisible()) {
    // The frame around the news page comes with the first page.
    dc.SetPen(wxPen(wxColour(201, 170, 106), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(9, 38, 780, 446);
  }
  buttons_.Paint(dc);
  buttons_.PaintFocus(dc, keys_.Focused());
  const MainWindowState::ProgressBar& bar = state_.FullClientBar();
  if (bar.visible) {
    // The full client bar covers the status line, the gauges and their captions while it is shown.
    const wxRect box(20, 504, 549, 57);  // from where the captions may begin
    dc.SetPen(wxPen(wxColour(201, 170, 106)));
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(box);
    const double part =
        bar.maximum > 0 ? std::min(1.0, static_cast<double>(bar.position) / bar.maximum) : 0.0;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(62, 91, 150)));
    dc.DrawRectangle(box.x + 2, box.y + 2, static_cast<int>((box.width - 4) * part),
                     box.height - 4);
    // Received of the total, speed and time left, in the version label's light colour, across the
    // middle of the bar.
    DrawLabel(dc, {box.x, box.y + 21, box.width, 14}, wxString::FromUTF8(bar.text),
              wxColour(228, 220, 207), wxALIGN_CENTRE_HORIZONTAL);
  }
  dc.SetFont(SkinFont(kSkinTextPixels).Bold());
  dc.SetTextForeground(wxColour(228, 220, 207));
  dc.DrawLabel(Shown(state_.VersionText()), {17, 577, 300, 13}, wxALIGN_LEFT | wxALIGN_TOP);
}

// Enter plays wherever the focus is, the news page included (a launcher's news has no forms);
// Tab and Space in the news page stay the page's (links, scrolling).
void MainWindow::OnKey(wxKeyEvent& event) {
  wxWindow* focus = wxWindow::FindFocus();
  const bool in_news =
      focus != nullptr && (focus == news_view_ || news_panel_->IsDescendant(focus));
  const auto key = KeyOf(event);
  const bool for_the_page = in_news && key != KeyboardButtons::Key::kEnter;
  if (!key || for_the_page || !keys_.Press(*key)) return event.Skip();
  Refresh(false);
}

void MainWindow::OnMouse(wxMouseEvent& event) {
  if (!drag_.Dragging() && buttons_.HandleMouse(event)) return;
  drag_.Handle(event);
}

void MainWindow::OnStartupTimer(wxTimerEvent&) {
  Guarded([this] {
    // Without a news address the dark field stays: there is nothing that failed to show.
    news_requested_ = !state_.Settings()[siNewsUrl].empty();
    news_view_->LoadURL(Shown(state_.Settings()[siNewsUrl]));
    state_.StartUpdateWorker(false);
  });
}

void MainWindow::OnNewsNavigated(wxWebViewEvent& event) {
  event.Skip();
  // The engine's empty page (before the news, or after a page that failed) and its own error
  // page under the address that failed are no news: the panel stays away.
  if (event.GetURL() == kBlankPage || failed_news_url_ == event.GetURL()) return;
  PlaceNewsPanel(true);
  state_.NewsNavigationCompleted();
}

// A link that leaves the news site opens in the player's browser and the panel keeps its page.
// While a page loads, its frames (a video, say) come from where they like: the engine tells a
// frame's load from the page's only by when it comes, so only what follows the load is judged.
void MainWindow::OnNewsNavigating(wxWebViewEvent& event) {
  const NewsLink where = WhereGoes(event.GetURL(), false);
  if (where == NewsLink::kInPanel) {
    news_loading_ = true;
    return;
  }
  if (where == NewsLink::kInBrowser && news_loading_) return;
  event.Veto();
  vetoed_news_url_ = event.GetURL();
  if (where == NewsLink::kInBrowser) OpenInBrowser(event.GetURL().utf8_string());
}

void MainWindow::OnNewsNewWindow(wxWebViewEvent& event) {
  if (WhereGoes(event.GetURL(), true) == NewsLink::kInBrowser) {
    OpenInBrowser(event.GetURL().utf8_string());
  }
}

NewsLink MainWindow::WhereGoes(const wxString& url, bool new_window) {
  return WhereNewsLinkGoes(Shown(state_.Settings()[siNewsUrl]).utf8_string(), url.utf8_string(),
                           new_window);
}

void MainWindow::NewsFailed(const std::string& detail) {
  PlaceNewsPanel(false);
  state_.NewsFailed(detail);
}

// WebKitGTK ends a page it could not reach with its empty page, without an error: once the news
// was asked for, that is a failure too.
void MainWindow::OnNewsLoaded(wxWebViewEvent& event) {
  event.Skip();
  news_loading_ = false;
  if (event.GetURL() == kBlankPage && news_requested_ && !state_.NewsPanelVisible()) {
    NewsFailed(launcher_texts::NewsAddress(state_.Settings()[siNewsUrl]));
  }
}

// A link the player's browser could not be started for says so, with the link to copy.
void MainWindow::OpenInBrowser(const std::string& url) {
  if (platform::OpenInBrowser(url)) return;
  const std::string text = launcher_texts::BrowserNotStarted(url);
  LogWindowFailure(text);
  ShowPlainMessage(this, wxString::FromUTF8(text));
}

// A page that cannot be shown leaves a short message on the skin instead of the engine's page.
void MainWindow::OnNewsError(wxWebViewEvent& event) {
  // A link sent to the browser ends its load in the panel with an error of its own.
  if (event.GetURL() == vetoed_news_url_) return;
  if (state_.NewsPanelVisible() && WhereGoes(event.GetURL(), false) != NewsLink::kInPanel) return;
  failed_news_url_ = event.GetURL();
  NewsFailed(
      launcher_texts::NewsAddress(event.GetURL().utf8_string(), event.GetString().utf8_string()));
}

void MainWindow::OnPlayClicked() {
  Disable();
  Hide();
  if (ShowServerChooser) ShowServerChooser();
}

void MainWindow::OnCheckClicked() { state_.StartUpdateWorker(true); }

void MainWindow::OnUpdateUpdaterClicked() {
  const std::string remote = FetchUpdaterVersion(kUpdaterVersionUrl);
  if (!UpdaterIsCurrent(remote, LocalVersionText(ReadVersionLines()))) return;
  if (!AskYesNo(this, wxString::FromUTF8(launcher_texts::kForceUpdaterUpdateQuestion))) return;
  if (const auto why = WhyUpdaterUpdateCannotStart(state_.Settings())) {
    ShowErrorBox(this, *why);
    return;
  }
  // The window goes for a few seconds while the script replaces the launcher.
  ShowPlainMessage(this, wxString::FromUTF8(launcher_texts::kUpdaterRestarts));
  if (const auto why = StartUpdaterUpdate(state_.Settings(), remote)) {
    ShowErrorBox(this, *why);
    return;
  }
  Close();
}

void MainWindow::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorBox(this, error.what());
  }
}

void MainWindow::OnClose(wxCloseEvent& event) {
  if (full_client_.Running() && event.CanVeto()) {
    // The download ends after its block and then closes the window itself.
    full_client_.WindowClosing();
    event.Veto();
    return;
  }
  startup_timer_.Stop();
  // Closing the window ends the program; a run or a download still under way ends with the
  // process at once, and a later start takes up its work.
  if (state_.WorkerRunning() || full_client_.Running()) std::_Exit(0);
  event.Skip();  // the frame is destroyed, and with it the settings table
}

}  // namespace tolvane
