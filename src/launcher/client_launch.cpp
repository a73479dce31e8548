/*
 * Joins BaseDir and the chosen setting without adding a separator, and passes on the sentence
 * StartGameProgram returns when the start fails.
 */
#include "launcher/client_launch.h"

#include "launcher/launcher_texts.h"
#include "launcher/program_start.h"
#include "texts/start_texts.h"
#include "util/local_path.h"

namespace tolvane {

std::optional<std::string> LaunchClient(const SettingsTable& settings, int setting) {
  return StartGameProgram(settings[siBaseDir] + LocalName(settings[setting]),
                          texts::kClientProgram);
}

}  // namespace tolvane
