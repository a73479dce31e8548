#include <windows.h>
// The shell headers need the types of windows.h first.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "platform/desktop.h"
#include "platform/process.h"

namespace tolvane::platform {
namespace {

template <typename Interface>
struct Released {
  Interface* pointer = nullptr;
  ~Released() {
    if (pointer != nullptr) pointer->Release();
  }
};

// COM for the calling thread while it is in scope (the window's thread has it already; then this
// only counts one more use).
struct ComScope {
  // A thread that already has COM in this mode answers S_FALSE, which counts as success and needs
  // its own CoUninitialize; a thread in another mode gives an error, which must not be balanced.
  const bool started = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ~ComScope() {
    if (started) ::CoUninitialize();
  }
};

}  // namespace

std::optional<ShortcutFailure> CreateDesktopShortcut(const Shortcut& shortcut) {
  using Cause = ShortcutFailure::Cause;
  char desktop[MAX_PATH + 1] = {};
  if (!::SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE)) {
    return ShortcutFailure{Cause::kNoFolder, ""};
  }
  const std::string file = std::string(desktop).substr(0, 255) + "\\" + shortcut.name + ".lnk";
  const std::string program = OwnExecutablePath();
  const auto failed = [&file](HRESULT result) {
    return ShortcutFailure{Cause::kNotWritten, file, static_cast<int>(result)};
  };

  const ComScope com;
  Released<IShellLinkA> link;
  if (const HRESULT made =
          ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link.pointer));
      FAILED(made)) {
    return failed(made);
  }
  link.pointer->SetDescription(shortcut.description.c_str());
  link.pointer->SetPath(program.c_str());
  link.pointer->SetWorkingDirectory(shortcut.working_folder.c_str());
  // The program's own first icon, named in the link so that it shows whatever the shell guesses.
  link.pointer->SetIconLocation(program.c_str(), 0);
  Released<IPersistFile> persist;
  if (const HRESULT asked = link.pointer->QueryInterface(
          IID_IPersistFile, reinterpret_cast<void**>(&persist.pointer));
      FAILED(asked)) {
    return failed(asked);
  }
  const int length = ::MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide.data(), length);
  if (const HRESULT saved = persist.pointer->Save(wide.c_str(), FALSE); FAILED(saved)) {
    return failed(saved);
  }
  return std::nullopt;
}

std::string UserStateFolder() {
  char folder[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableA("LOCALAPPDATA", folder, sizeof folder);
  // A value too long for the buffer comes back as the size needed, so it is treated like a missing
  // one and never used cut short.
  if (length == 0 || length >= sizeof folder) return {};
  return std::string(folder, length) + "\\Tolvane";
}

bool OpenInBrowser(const std::string& url) {
  if (!IsWebAddress(url)) return false;
  // ShellExecute answers a number above 32 when it started something.
  const auto started = reinterpret_cast<INT_PTR>(
      ::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return started > 32;
}

}  // namespace tolvane::platform
