/*
 * Checks for the files the launcher needs, reads the local version, fetches the announced one and
 * hands over to the update script. version.txt is named without a folder, so the current directory
 * has to be the game folder throughout. MissingGameFiles belongs before ReadVersionLines, which
 * throws when the file is absent. Sentences built from the UTF-8 catalogue are converted to
 * Windows-1251 on their way out.
 */
#include "launcher/startup.h"

#include <array>

#include "launcher/launcher_texts.h"
#include "launcher/program_start.h"
#include "platform/files.h"
#include "platform/http.h"
#include "texts/failure_reasons.h"
#include "texts/start_texts.h"
#include "util/cp1251.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/local_path.h"
#include "util/misc.h"
#include "util/stream.h"

namespace tolvane {
namespace {

constexpr const char* kVersionFile = "version.txt";

std::string UpdateScriptPath(const SettingsTable& settings) {
  return settings[siBaseDir] + LocalName(settings[siUpdateBat]);
}

}  // namespace

std::optional<std::string> MissingGameFiles() {
  std::vector<std::string> missing;
  for (const std::string& name : {std::string(kSettingsFileName), std::string(kVersionFile)}) {
    if (!platform::FileExists(name)) missing.push_back(name);
  }
  if (missing.empty()) return std::nullopt;
  const std::string folder = Cp1251ToUtf8(LocalNameToCp1251(platform::CurrentDirectory()));
  return Utf8ToCp1251(launcher_texts::GameFilesMissing(folder, missing) + "\n" +
                      launcher_texts::kStartFromGameFolder);
}

std::vector<std::string> ReadVersionLines() {
  TFileStream file(kVersionFile, TFileStream::Access::kRead);
  std::string text;
  std::array<char, 4096> buffer;
  for (std::int32_t n; (n = file.Read(buffer.data(), buffer.size())) > 0;)
    text.append(buffer.data(), n);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      // CR LF ends one line, not two: "1.2\r\n\r\nx" gives "1.2", "" and "x".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  // Text after the last line end counts as a line; a file that ends in a line end gets no empty
  // line added.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string VersionLabel(const std::vector<std::string>& lines) {
  return Utf8ToCp1251(launcher_texts::kVersionPrefix) + FieldAt(lines, 0);
}

std::string LocalVersionText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool UpdaterIsCurrent(const std::string& remote, const std::string& local) {
  // find() reports an empty text at place 0, so without the first test an empty announcement would
  // pass as current.
  return !remote.empty() && local.find(remote) != std::string::npos;
}

std::string FetchUpdaterVersion(const std::string& url) {
  platform::HttpFailure failure;
  const auto response = platform::HttpResponse::Open(
      {.url = url, .agent = "TolvaneUpdater", .timeouts = kVersionCheckTimeouts}, &failure);
  // The status is passed as 0 where the transfer itself failed; the cause is then in `failure`.
  if (!response) throw Exception(ReasonText(reasons::UpdaterVersionNotFetched(url, 0, failure)));
  if (response->Status() < 200 || response->Status() >= 300) {
    throw Exception(ReasonText(reasons::UpdaterVersionNotFetched(url, response->Status(), {})));
  }
  std::string body;
  std::array<char, 4096> buffer;
  // Zero ends the body; a negative count is a broken transfer, and what arrived until then is
  // dropped with the throw.
  for (std::int64_t n; (n = response->Read(buffer.data(), buffer.size())) != 0;) {
    if (n < 0) {
      throw Exception(ReasonText(reasons::UpdaterVersionNotFetched(url, 0, response->Failure())));
    }
    // A version file is one short line; an answer without end must not hold the start-up.
    if (body.size() + static_cast<std::size_t>(n) > kMaxVersionFile) {
      throw Exception(
          ReasonText(reasons::TooLong(Utf8ToCp1251(launcher_texts::kUpdaterVersionFileWhat), url,
                                      static_cast<std::int64_t>(kMaxVersionFile))));
    }
    // The limit is tested before appending, so the body never grows past it; exactly 65536 bytes
    // still pass.
    body.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return body;
}

std::optional<std::string> WhyUpdaterUpdateCannotStart(const SettingsTable& settings) {
  return WhyNotStartable(UpdateScriptPath(settings), texts::kUpdaterScript);
}

std::optional<std::string> StartUpdaterUpdate(const SettingsTable& settings,
                                              const std::string& remote) {
  // Tested before version.txt is touched, so a script that is known not to start changes nothing.
  if (auto why = WhyUpdaterUpdateCannotStart(settings)) return why;
  std::string before;
  const bool had_file = ReadWholeFile(kVersionFile, before);
  {
    const std::string text = remote + "\r\n";
    // The enclosing block closes the file before the script starts and before the old content is
    // written back.
    TFileStream file(kVersionFile, TFileStream::Access::kCreate);
    file.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
  }
  // The start can still fail after the check above. No reason means that the script runs, and the
  // announced version stays in the file.
  auto why = StartGameProgram(UpdateScriptPath(settings), texts::kUpdaterScript);
  if (!why) return why;
  // The version file says what this launcher is until the script replaces it; a file that was just
  // written is written again.
  if (had_file) {
    WriteWholeFile(kVersionFile, before);
  } else {
    platform::RemoveFile(kVersionFile);
  }
  return why;
}

}  // namespace tolvane
