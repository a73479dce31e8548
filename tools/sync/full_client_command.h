#pragma once
// tolvane-sync --full-patch: the full client archive (PatchUrl) into full_patch.rar without a
// window, as the launcher's download does it: taken up where a cut or an earlier run left it,
// tried again after failures that may pass, checked against its signature with trusted keys, and
// handed to the patch script (PatchBat). Main thread.

#include <cstdio>
#include <vector>

#include "settings/settings_table.h"
#include "trust/minisign.h"

namespace tolvane::sync {

// Progress goes to `out` (redrawn in place when `interactive`), failures to standard error and
// the log. The exit status: 0 when the archive was stored, checked and its script started.
int RunFullClientDownload(const SettingsTable& settings,
                          const std::vector<minisign::PublicKey>& keys, std::FILE* out,
                          bool interactive);

}  // namespace tolvane::sync
