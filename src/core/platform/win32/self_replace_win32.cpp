/*
 * Builds the batch script that ends the running updater, puts the .New copy in its place when
 * there is one, starts it and deletes itself.
 */
#include <string>

#include "platform/self_replace.h"

namespace tolvane::platform {

const char* const kUpdateScriptName = "Update.bat";

std::string UpdateScriptText(const std::string& folder, const std::string& name,
                             bool new_copy_exists) {
  std::string text = "@echo off\r\n";
  text += "taskkill /IM " + name + " /F\r\n";
  // Three pings, a second apart, serve as a pause of about two seconds.
  text += "ping 127.0.0.1 -n 3 > nul\r\n";
  if (new_copy_exists) {
    text += "del \"" + folder + "\\files.lst\"\r\n";
    text += "del \"" + folder + "\\" + name + "\"\r\n";
    text += "rename " + name + ".New " + name + "\r\n";
  }
  text += "start " + name + "\r\n";
  text += "del \"Update.bat\"\r\n";
  return text;
}

}  // namespace tolvane::platform
