#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "gui/news_engine.h"
#include "log/run_log.h"

namespace tolvane {
namespace {

// This program's file name, the name the engine looks the setting up by.
std::wstring OwnFileName() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring whole(path, length);
  const std::size_t slash = whole.find_last_of(L"\\/");
  return slash == std::wstring::npos ? whole : whole.substr(slash + 1);
}

struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

}  // namespace

void PrepareNewsEngine() {
  // Unless a program asks otherwise, the system's engine renders a page in its IE7 mode, and a
  // news page of today (flex layout, ES6 scripts, web fonts) shows broken or blank. The setting
  // is this program's own, under the player's keys, so it needs no rights; the key is made where
  // the system has none yet (wx's own MSWSetEmulationLevel then only warns in a message box).
  constexpr const wchar_t* kEmulationKey =
      L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
  constexpr DWORD kInternetExplorer11 = 11000;  // standards mode for pages with a doctype
  HKEY key = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kEmulationKey, 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    const OwnedKey owned(key);
    status = ::RegSetValueExW(key, OwnFileName().c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&kInternetExplorer11),
                              sizeof kInternetExplorer11);
  }
  if (status != ERROR_SUCCESS) {
    RunLog().Append(LogTimestamp() +
                    " the news panel could not ask for the IE11 mode of the system's browser "
                    "engine (error " +
                    std::to_string(status) + "); pages are shown in its IE7 mode\n");
  }
}

}  // namespace tolvane
