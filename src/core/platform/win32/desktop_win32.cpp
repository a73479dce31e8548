/*
 * Ties the program to the user's desktop: it writes a shortcut to this executable through the
 * shell's COM objects, names the per-user state folder from the environment, and hands web
 * addresses to the default browser. The shortcut is best effort, as each failed COM step just
 * returns, while the other two report failure by an empty string or false.
 */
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

void CreateDesktopShortcut(const std::string& link_name, const std::string& working_folder,
                           const std::string& description) {
  if (link_name.empty()) return;
  char desktop[261] = {};
  ::SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE);
  const std::string file = std::string(desktop).substr(0, 255) + "\\" + link_name + ".lnk";
  const std::string program = OwnExecutablePath();

  // Declared before the interface pointers, so that they are released while COM is still up.
  const ComScope com;
  Released<IShellLinkA> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link.pointer)))) {
    return;
  }
  link.pointer->SetDescription(description.c_str());
  link.pointer->SetPath(program.c_str());
  link.pointer->SetWorkingDirectory(working_folder.c_str());
  Released<IPersistFile> persist;
  if (FAILED(link.pointer->QueryInterface(IID_IPersistFile,
                                          reinterpret_cast<void**>(&persist.pointer)))) {
    return;
  }
  // A length of -1 makes the count include the ending NUL. Save takes only a wide name, unlike the
  // ANSI calls above.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide.data(), length);
  persist.pointer->Save(wide.c_str(), FALSE);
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
