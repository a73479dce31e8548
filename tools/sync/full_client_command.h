#pragma once
// tolvane-sync --full-patch: the full client archive (PatchUrl) into full_patch.rar without a
// window, as the launcher's download does it: taken up where a cut or an earlier run left it,
// tried again after failures that may pass, checked against its signature with trusted keys, and
// handed to the patch script (PatchBat). Main thread.

#include <atomic>
#include <cstdio>
#include <vector>

#include "settings/settings_table.h"
#include "trust/minisign.h"

namespace tolvane::sync {

struct FullClientCommand {
  std::vector<minisign::PublicKey> keys;  // the archive's signature is checked with these
  std::FILE* out = stdout;
  bool interactive = false;  // the progress line is redrawn in place
  bool json = false;         // the events as JSON lines, as the update's --json tells them
  // Set from another thread or a signal handler: the download stops, keeping what came for the
  // next run, and the exit status is kExitInterrupted.
  const std::atomic<bool>* stop = nullptr;
};

// Progress goes to `out`, failures to standard error (or as JSON events) and the log. The exit
// status: 0 when the archive was stored, checked and its script started.
int RunFullClientDownload(const SettingsTable& settings, const FullClientCommand& command);

}  // namespace tolvane::sync
