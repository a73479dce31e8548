/*
 * Runs the program whose path is BaseDir followed by the setting's LocalName.
 */
#include "launcher/client_launch.h"

#include "util/local_path.h"
#include "util/run_program.h"

namespace tolvane {

void LaunchClient(const SettingsTable& settings, int setting) {
  RunProgram(settings[siBaseDir] + LocalName(settings[setting]));
}

}  // namespace tolvane
