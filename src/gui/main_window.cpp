#include "gui/main_window.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/region.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstdlib>

#include "gui/message_box.h"
#include "gui/window_units.h"
#include "launcher/startup.h"
#include "platform/desktop.h"
#include "settings/download_settings.h"
#include "transfer/download_pace.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

constexpr const char* kUpdaterVersionUrl = TOLVANE_UPDATER_VERSION_URL;
// Checked when the build was configured; see TOLVANE_UPDATER_PUBLIC_KEY.
constexpr const char* kTrustedKeys = TOLVANE_TRUSTED_KEYS;

struct ButtonPlace {
  wxRect rect;
  const char* text;
  ButtonLook look;
};
// ImgBtn1 to ImgBtn8, in creation order: a later one lies over an earlier one.
const std::array<ButtonPlace, 8> kButtons = {{
    {{686, 485, 96, 99}, "ИГРАТЬ", ButtonLook::kPlay},
    {{575, 506, 101, 27}, "Проверить", ButtonLook::kWide},
    {{575, 535, 101, 27}, "Отмена", ButtonLook::kWide},
    {{768, 15, 20, 20}, "×", ButtonLook::kCross},
    {{715, 18, 52, 15}, "Опции", ButtonLook::kLink},
    {{555, 18, 150, 15}, "Обновить апдейтер", ButtonLook::kLink},
    {{10, 18, 150, 15}, "Скачать полный патч", ButtonLook::kLink},
    {{575, 535, 101, 27}, "Отмена", ButtonLook::kWide},
}};

// Beside the status line, where "Обновление не удалось!" ends.
const wxRect kReasonsLink(414, 510, 84, 16);

const wxSize kSkinSize(800, 599);
const wxRect kPanel1Place(12, 42, 774, 439);
// The engine's own frame lies outside the panel.
const wxRect kWebBrowser1Place(-2, -2, 778, 443);
const wxString kBlankPage = "about:blank";
const wxPoint kParked(-4000, -4000);

// `text` in `box` in the skin's ordinary font (smaller where it would not fit) and `colour`.
void DrawLabel(wxDC& dc, const wxRect& box, const wxString& text, const wxColour& colour,
               int alignment) {
  dc.SetTextForeground(colour);
  DrawFitted(dc, text, box, alignment | wxALIGN_TOP);
}

void DrawGauge(wxDC& dc, const wxRect& box, const GaugeState& gauge, const wxColour& fill) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawRectangle(box);
  dc.SetBrush(wxBrush(fill));
  dc.DrawRectangle(box.x, box.y, box.width * gauge.Percent() / 100, box.height);
}

}  // namespace

TFMain::TFMain()
    : wxFrame(nullptr, wxID_ANY, "FormMain", wxDefaultPosition, kSkinSize,
              wxFRAME_SHAPED | wxBORDER_NONE),
      state_(main_thread_),
      patch_(state_, {[] { wxTheApp->Yield(true); },
                      [this](const std::string& text) { ShowPlainMessage(this, Shown(text)); }}),
      buttons_(*this, skin_),
      drag_(*this),
      timer1_(this) {
  SetClientSize(ToPixels(*this, kSkinSize));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // A list that does not read (the build checks its form) trusts a key nobody holds: every
  // manifest is refused, with its reason, rather than none checked.
  state_.TrustedKeys = minisign::ParsePublicKeyList(kTrustedKeys)
                           .value_or(std::vector<minisign::PublicKey>{minisign::PublicKey{}});
  skin_ = DrawMainSkin(PictureScale(*this));
  CreateControls();
  state_.OnChange = [this] {
    buttons_.ForgetHidden();
    Refresh(false);
  };
  Bind(wxEVT_PAINT, &TFMain::OnPaint, this);
  Bind(wxEVT_TIMER, &TFMain::Timer1Timer, this);
  Bind(wxEVT_CLOSE_WINDOW, &TFMain::OnClose, this);
  Bind(wxEVT_DPI_CHANGED, &TFMain::OnDpiChanged, this);
  for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                          wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW}) {
    Bind(type, &TFMain::OnMouse, this);
  }
  Centre();
  FormCreate();
  if (started_up_) timer1_.StartOnce(1000);
}

void TFMain::FitToSkin() {
  SetClientSize(ToPixels(*this, kSkinSize));
  PlaceNewsPanel(state_.NewsPanelVisible());
  web_browser1_->SetSize(ToPixels(*this, kWebBrowser1Place));
}

void TFMain::PlaceNewsPanel(bool shown) {
  const wxRect place = ToPixels(*this, kPanel1Place);
  panel1_->SetSize(wxRect(shown ? place.GetTopLeft() : kParked, place.GetSize()));
}

void TFMain::OnDpiChanged(wxDPIChangedEvent&) {
  skin_ = DrawMainSkin(PictureScale(*this));
  buttons_.Redraw();
  FitToSkin();
  ApplySkinRegion(*this, skin_);
  Refresh(false);
}

void TFMain::CreateControls() {
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    buttons_.Add(state_.ImgBtn(static_cast<int>(i) + 1), kButtons[i].rect,
                 ImageButton(wxString::FromUTF8(kButtons[i].text), kButtons[i].look));
  }
  state_.ImgBtn(1).OnClick = [this] { Guarded([this] { ImgBtn1Click(); }); };
  state_.ImgBtn(2).OnClick = [this] { Guarded([this] { ImgBtn2Click(); }); };
  state_.ImgBtn(3).OnClick = [this] { Close(); };
  state_.ImgBtn(4).OnClick = [this] { Close(); };
  state_.ImgBtn(5).OnClick = [this] {
    Disable();
    if (ShowOptionsDialog) ShowOptionsDialog();
  };
  state_.ImgBtn(6).OnClick = [this] { Guarded([this] { ImgBtn6Click(); }); };
  state_.ImgBtn(7).OnClick = [this] {
    Guarded([this] {
      if (patch_.ImgBtn7Click()) Close();
    });
  };
  state_.ImgBtn(8).OnClick = [this] { patch_.ImgBtn8Click(); };
  buttons_.Add(state_.ReasonsLink(), kReasonsLink,
               ImageButton(wxString::FromUTF8("Подробнее…"), ButtonLook::kLink));
  state_.ReasonsLink().OnClick = [this] {
    if (ShowFailureReasons) ShowFailureReasons(state_.FailureReasons());
  };
  // Enter plays while "ИГРАТЬ" is there; Tab goes round the buttons in reading order.
  for (const int number : {7, 6, 5, 4, 1, 2, 3, 8}) keys_.Add(state_.ImgBtn(number));
  keys_.Default = &state_.ImgBtn(1);
  Bind(wxEVT_CHAR_HOOK, &TFMain::OnKey, this);

  // The embedded browser draws itself even inside a hidden panel, so until the first page has
  // come the panel waits outside the window instead of hidden.
  panel1_ =
      new wxPanel(this, wxID_ANY, kParked, ToPixels(*this, kPanel1Place.GetSize()), wxBORDER_NONE);
  const wxRect browser = ToPixels(*this, kWebBrowser1Place);
  web_browser1_ =
      wxWebView::New(panel1_, wxID_ANY, wxString(), browser.GetTopLeft(), browser.GetSize());
  // The engine's menu speaks English and offers nothing a news panel needs.
  web_browser1_->EnableContextMenu(false);
  web_browser1_->Bind(wxEVT_WEBVIEW_NAVIGATING, &TFMain::WebBrowser1Navigating, this);
  web_browser1_->Bind(wxEVT_WEBVIEW_NEWWINDOW, &TFMain::WebBrowser1NewWindow, this);
  web_browser1_->Bind(wxEVT_WEBVIEW_NAVIGATED, &TFMain::WebBrowser1NavigateComplete2, this);
  web_browser1_->Bind(wxEVT_WEBVIEW_ERROR, &TFMain::WebBrowser1Error, this);
  web_browser1_->Bind(wxEVT_WEBVIEW_LOADED, &TFMain::WebBrowser1Loaded, this);
}

void TFMain::FormCreate() {
  SettingsTable& settings = state_.Settings();
  bool loaded = false;
  try {
    loaded = LoadSettings(settings);
    DownloadPace::Shared().SetBytesPerSecond(LimitRateSetting(settings[siBaseDir]) * 1024);
    state_.SetVersionText(VersionLabel(ReadVersionLines()));
    if (loaded && settings[siInstalled] == "0") {
      WriteSetting(settings, "Installed", "1");
      platform::CreateDesktopShortcut(LocalName(settings[siLinkName]), settings[siBaseDir],
                                      "Tolvane Interlude");
    }
  } catch (const std::exception& error) {
    ShowErrorBox(this, error.what());
    return;
  }
  if (!loaded) {
    ShowPlainMessage(this, "ERROR: _settings.ini Not Found !");
    started_up_ = false;
    return;
  }
  ApplySkinRegion(*this, skin_);
  Guarded([this] { CheckUpdaterVersion(); });
}

void TFMain::CheckUpdaterVersion() {
  const std::string remote = FetchUpdaterVersion(kUpdaterVersionUrl);
  if (UpdaterIsCurrent(remote, LocalVersionText(ReadVersionLines()))) return;
  ShowPlainMessage(this, wxString::FromUTF8("Обнаружено обновление. Нажмите \"ОК\", чтобы начать "
                                            "загрузку новой версии апдейтера."));
  StartUpdaterUpdate(state_.Settings(), remote);
  started_up_ = false;
}

void TFMain::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  DrawInUnits(dc, PixelsPerUnit(*this));
  DrawPicture(dc, skin_, {0, 0});
  DrawGauge(dc, {127, 531, 430, 5}, state_.Gauge1(), wxColour(62, 91, 150));
  DrawGauge(dc, {127, 546, 430, 5}, state_.Gauge2(), wxColour(142, 65, 73));
  const wxColour caption(133, 157, 179);
  // The captions end just before their gauges.
  DrawLabel(dc, {20, 526, 103, 13}, wxString::FromUTF8("Загружаю файл:"), caption, wxALIGN_RIGHT);
  DrawLabel(dc, {20, 540, 103, 13}, wxString::FromUTF8("Общий прогресс:"), caption, wxALIGN_RIGHT);
  const wxColour status_colour(94, 127, 143);
  if (state_.ReasonsLink().Visible) {
    // The status ends where its link begins, whatever its length.
    DrawLabel(dc, {128, 512, kReasonsLink.x - 132, 13}, Shown(state_.StatusText()), status_colour,
              wxALIGN_RIGHT);
  } else {
    DrawLabel(dc, {128, 512, 429, 13}, Shown(state_.StatusText()), status_colour,
              wxALIGN_CENTRE_HORIZONTAL);
  }
  if (const auto& failure = state_.NewsFailure()) {
    const wxRect& news = kPanel1Place;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(22, 30, 45)));
    dc.DrawRectangle(news);
    dc.SetFont(SkinFont(17).Bold());
    dc.SetTextForeground(wxColour(228, 220, 207));
    dc.DrawLabel(wxString::FromUTF8("Новости сейчас недоступны"),
                 {news.x, news.y + 190, news.width, 24}, wxALIGN_CENTRE_HORIZONTAL);
    DrawLabel(dc, {news.x + 40, news.y + 222, news.width - 80, 14},
              wxString::FromUTF8("Обновление и игра работают как обычно."), wxColour(133, 157, 179),
              wxALIGN_CENTRE_HORIZONTAL);
    DrawLabel(dc, {news.x + 40, news.y + 240, news.width - 80, 14},
              wxString::FromUTF8("Адрес новостей: " + *failure), wxColour(94, 127, 143),
              wxALIGN_CENTRE_HORIZONTAL);
  }
  if (state_.NewsPanelVisible()) {
    // The frame around the news page (Image2, Image3, Image4) comes with the first page.
    dc.SetPen(wxPen(wxColour(201, 170, 106), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(9, 38, 780, 446);
  }
  buttons_.Paint(dc);
  buttons_.PaintFocus(dc, keys_.Focused());
  const MainWindowState::ProgressBar& bar = state_.ProgressBar1();
  if (bar.visible) {
    // ProgressBar1 covers the status line, the gauges and their captions while it is shown.
    const wxRect box(24, 504, 545, 57);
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
void TFMain::OnKey(wxKeyEvent& event) {
  wxWindow* focus = wxWindow::FindFocus();
  const bool in_news = focus != nullptr && (focus == web_browser1_ || panel1_->IsDescendant(focus));
  const auto key = KeyOf(event);
  const bool for_the_page = in_news && key != KeyboardButtons::Key::kEnter;
  if (!key || for_the_page || !keys_.Press(*key)) return event.Skip();
  Refresh(false);
}

void TFMain::OnMouse(wxMouseEvent& event) {
  if (!drag_.Dragging() && buttons_.HandleMouse(event)) return;
  drag_.Handle(event);
}

void TFMain::Timer1Timer(wxTimerEvent&) {
  Guarded([this] {
    // Without a news address the dark field stays: there is nothing that failed to show.
    news_requested_ = !state_.Settings()[siNewsUrl].empty();
    web_browser1_->LoadURL(Shown(state_.Settings()[siNewsUrl]));
    state_.StartUpdateWorker(false);
  });
}

void TFMain::WebBrowser1NavigateComplete2(wxWebViewEvent& event) {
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
void TFMain::WebBrowser1Navigating(wxWebViewEvent& event) {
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

void TFMain::WebBrowser1NewWindow(wxWebViewEvent& event) {
  if (WhereGoes(event.GetURL(), true) == NewsLink::kInBrowser) {
    OpenInBrowser(event.GetURL().utf8_string());
  }
}

NewsLink TFMain::WhereGoes(const wxString& url, bool new_window) {
  return WhereNewsLinkGoes(Shown(state_.Settings()[siNewsUrl]).utf8_string(), url.utf8_string(),
                           new_window);
}

void TFMain::NewsFailed(const std::string& detail) {
  PlaceNewsPanel(false);
  state_.NewsFailed(detail);
}

// WebKitGTK ends a page it could not reach with its empty page, without an error: once the news
// was asked for, that is a failure too.
void TFMain::WebBrowser1Loaded(wxWebViewEvent& event) {
  event.Skip();
  news_loading_ = false;
  if (event.GetURL() == kBlankPage && news_requested_ && !state_.NewsPanelVisible()) {
    NewsFailed(Shown(state_.Settings()[siNewsUrl]).utf8_string());
  }
}

// A link the player's browser could not be started for says so, with the link to copy.
void TFMain::OpenInBrowser(const std::string& url) {
  if (platform::OpenInBrowser(url)) return;
  const std::string text =
      "Не удалось открыть ссылку в браузере (не найден xdg-open или браузер по умолчанию): " + url;
  LogWindowFailure(text);
  ShowPlainMessage(this, wxString::FromUTF8(text));
}

// A page that cannot be shown leaves a short message on the skin instead of the engine's page.
void TFMain::WebBrowser1Error(wxWebViewEvent& event) {
  // A link sent to the browser ends its load in the panel with an error of its own.
  if (event.GetURL() == vetoed_news_url_) return;
  if (state_.NewsPanelVisible() && WhereGoes(event.GetURL(), false) != NewsLink::kInPanel) return;
  failed_news_url_ = event.GetURL();
  NewsFailed(event.GetURL().utf8_string() + " (" + event.GetString().utf8_string() + ")");
}

void TFMain::ImgBtn1Click() {
  Disable();
  Hide();
  if (ShowClientChooser) ShowClientChooser();
}

void TFMain::ImgBtn2Click() { state_.StartUpdateWorker(true); }

void TFMain::ImgBtn6Click() {
  const std::string remote = FetchUpdaterVersion(kUpdaterVersionUrl);
  if (!UpdaterIsCurrent(remote, LocalVersionText(ReadVersionLines()))) return;
  const wxString question =
      wxString::FromUTF8("Нажмите \"Да\", чтобы принудительно скачать последнюю версию апдейтера.");
  if (wxMessageBox(question, "Confirm", wxYES_NO | wxICON_QUESTION, this) != wxYES) return;
  StartUpdaterUpdate(state_.Settings(), remote);
  Close();
}

void TFMain::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorBox(this, error.what());
  }
}

void TFMain::OnClose(wxCloseEvent& event) {
  if (patch_.Running() && event.CanVeto()) {
    // The download ends after its block and then closes the window itself.
    patch_.WindowClosing();
    event.Veto();
    return;
  }
  timer1_.Stop();
  // Closing the window ends the program; a run still under way ends with the process at once,
  // and a later run takes up its work.
  if (state_.WorkerRunning()) std::_Exit(0);
  event.Skip();  // the frame is destroyed, and with it the settings table
}

}  // namespace tolvane
