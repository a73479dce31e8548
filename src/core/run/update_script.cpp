/*
 * Writes a script into the current directory, its text chosen by the platform layer from the
 * folder, the name and whether a `.New` copy exists.
 */
#include "run/update_script.h"

#include "platform/files.h"
#include "platform/path.h"
#include "platform/self_replace.h"
#include "util/stream.h"

namespace tolvane {

void WriteUpdateScript(const std::string& name) {
  const std::string folder = platform::CurrentDirectory();
  const std::string separator(1, platform::kPathSeparator);
  // Looked up before the script is written, because its text depends on the answer.
  const bool new_copy_exists = platform::FileExists(folder + separator + name + ".New");
  const std::string text = platform::UpdateScriptText(folder, name, new_copy_exists);
  TFileStream script(folder + separator + platform::kUpdateScriptName,
                     TFileStream::Access::kCreate);
  script.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace tolvane
