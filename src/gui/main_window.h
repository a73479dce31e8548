#pragma once
// The launcher's borderless, skinned main window. It draws MainWindowState, forwards the
// pointer to the image buttons or drags itself, shows the news page, and runs start-up.

#include <wx/frame.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/button_layer.h"
#include "gui/skin.h"
#include "gui/window_drag.h"
#include "gui/window_identity.h"
#include "gui/wx_main_thread.h"
#include "launcher/full_client.h"
#include "launcher/keyboard_buttons.h"
#include "launcher/main_window_state.h"
#include "launcher/news_links.h"

class wxPanel;
class wxWebView;
class wxWebViewEvent;

namespace tolvane {

class MainWindow : public wxFrame {
 public:
  MainWindow();

  // False when start-up ended the program (no settings, or a newer updater was started).
  bool StartedUp() const { return started_up_; }
  // Start-up handed over to the updater's update, which ends this launcher: no failure.
  bool HandedOver() const { return handed_over_; }

  // Client-side handlers of the other windows.
  std::function<void()> ShowServerChooser;
  std::function<void()> ShowOptionsDialog;
  std::function<void(const std::vector<std::string>& reasons)> ShowFailureReasons;

  // The table the other windows read; released with this window.
  SettingsTable& Settings() { return state_.Settings(); }

  // Gives the shown window the skin's size and its children their places again: without a
  // window manager, GTK shows a borderless frame at its smallest size first.
  void FitToSkin();

 private:
  void StartUp();
  void CheckUpdaterVersion();
  void CreateControls();

  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnKey(wxKeyEvent& event);
  void OnStartupTimer(wxTimerEvent& event);
  void OnNewsNavigated(wxWebViewEvent& event);
  void OnNewsNavigating(wxWebViewEvent& event);
  void OnNewsNewWindow(wxWebViewEvent& event);
  void OnNewsError(wxWebViewEvent& event);
  void OnNewsLoaded(wxWebViewEvent& event);
  void OpenInBrowser(const std::string& url);
  // Where a link of the news page goes, judged against NewsUrl.
  NewsLink WhereGoes(const wxString& url, bool new_window);
  // The page could not be shown: its message on the skin instead (no line in the log: it comes as
  // the update run begins, and would land inside the run's block).
  void NewsFailed(const std::string& detail);
  void OnClose(wxCloseEvent& event);
  // The skin, the buttons and the shape drawn again for the screen the window is on now.
  void OnDpiChanged(wxDPIChangedEvent& event);
  // The news panel at its place, or waiting outside the window.
  void PlaceNewsPanel(bool shown);

  void OnPlayClicked();
  void OnCheckClicked();
  void OnUpdateUpdaterClicked();
  // Runs a handler; an error that escapes it is shown in the error box and the program goes on.
  void Guarded(const std::function<void()>& handler);

  WindowIdentity identity_{*this, "main"};
  WxMainThread main_thread_;
  MainWindowState state_;
  FullClient full_client_;
  wxBitmap skin_;
  ButtonLayer buttons_;
  KeyboardButtons keys_;
  WindowDrag drag_;
  wxPanel* news_panel_ = nullptr;
  wxWebView* news_view_ = nullptr;
  wxString vetoed_news_url_;     // the last link the panel refused
  wxString failed_news_url_;     // the page that could not be shown
  bool news_loading_ = false;    // between a page's start and its end, frames included
  bool news_requested_ = false;  // the news page was asked for
  wxTimer startup_timer_;
  bool started_up_ = true;
  bool handed_over_ = false;
};

}  // namespace tolvane
