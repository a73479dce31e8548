#pragma once
// The download of the whole client archive into full_patch.rar on the main thread, with the
// progress bar and the cancel button, and the patch script started after a complete download.
// Main thread only.

#include <chrono>
#include <functional>
#include <string>

#include "launcher/main_window_state.h"

namespace tolvane {

class FullPatch {
 public:
  // What the download needs of the window.
  struct Window {
    std::function<void()> process_messages;                // lets pending events run
    std::function<void(const std::string& text)> message;  // plain box, Windows-1251 text
  };

  FullPatch(MainWindowState& state, Window window) : state_(state), window_(std::move(window)) {}

  // Runs the whole download before it returns; true when the main window is to close now (the
  // patch script was started, or the window was being closed). Errors of the size query, of the
  // local file or of the script's start go to the caller (the error box) and leave the download
  // layout in place.
  bool Download();
  void CancelDownload() { cancel_download_ = true; }

  bool Running() const { return running_; }
  // The main window is being closed during a download: the transfer stops after its block, the
  // partial file is kept when its record lets the next start take it up (else deleted), no
  // message is shown, the settings are not read again, and Download asks for the close once the
  // download has ended.
  void WindowClosing();

 private:
  void SetDownloadLayout(bool downloading);

  MainWindowState& state_;
  Window window_;
  // The progress line under the bar is renewed this often.
  static constexpr std::chrono::milliseconds kTextEvery{250};

  bool cancel_download_ = false;
  std::chrono::steady_clock::time_point last_text_{};
  bool running_ = false;
  bool window_closing_ = false;
};

}  // namespace tolvane
