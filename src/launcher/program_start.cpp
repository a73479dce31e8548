#include "launcher/program_start.h"

#include "platform/file_handle.h"
#include "platform/path.h"
#include "platform/process.h"
#include "texts/start_texts.h"
#include "util/cp1251.h"
#include "util/errors.h"
#include "util/local_path.h"
#include "util/run_program.h"

namespace tolvane {
namespace {

// The platform's own text (a file name, the system's words) as the catalogue's UTF-8.
std::string Utf8Of(const std::string& platform_text) {
  return Cp1251ToUtf8(LocalNameToCp1251(platform_text));
}

std::string Sentence(const std::string& path, const char* what,
                     const platform::StartFailure& failure) {
  const std::string file = Utf8Of(platform::WithNativeSeparators(path));
  return Utf8ToCp1251(texts::ProgramNotStarted(what, file, texts::StartFailureWords(failure)));
}

}  // namespace

std::optional<std::string> WhyNotStartable(const std::string& path, const char* what) {
  const auto failure = platform::CheckStartable(platform::WithNativeSeparators(path));
  if (!failure) return std::nullopt;
  return Sentence(path, what, *failure);
}

std::optional<std::string> StartGameProgram(const std::string& path, const char* what) {
  if (auto why = WhyNotStartable(path, what)) return why;
  try {
    const auto failure = RunProgram(path);
    if (!failure) return std::nullopt;
    return Sentence(path, what, *failure);
  } catch (const EInOutError& error) {
    // The program is there, but its folder may not be entered.
    return Sentence(path, what, {platform::StartFailure::Cause::kRefused, error.ErrorCode()});
  }
}

}  // namespace tolvane
