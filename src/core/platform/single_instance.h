#pragma once
// One program per name at a time for this user (the launcher names its game folder): the first
// process holds the name and hears when a later one asks it to show itself. Made and destroyed on
// the main thread; `on_asked` runs on a thread of the holder's own.

#include <functional>
#include <memory>
#include <string>

namespace tolvane::platform {

class FirstInstance {
 public:
  struct Impl;

  // Holds `name` (letters and digits) until the object goes, calling `on_asked` each time another
  // process asks; nothing when another process holds it. Where the system has no place for the
  // name, the process is taken for the first and hears nothing.
  static std::unique_ptr<FirstInstance> Claim(const std::string& name,
                                              std::function<void()> on_asked);
  explicit FirstInstance(std::unique_ptr<Impl> impl);
  FirstInstance(const FirstInstance&) = delete;
  FirstInstance& operator=(const FirstInstance&) = delete;
  ~FirstInstance();

 private:
  std::unique_ptr<Impl> impl_;
};

// Asks the process that holds `name` to show itself, waiting a few seconds for one that is still
// starting; false when none heard. On Windows the holder may then take the foreground.
bool AskFirstInstanceToShow(const std::string& name);

}  // namespace tolvane::platform
