#pragma once
// The lines of the log that support asks a player for, in UTF-8 like the log itself: the block of
// an update run and the block of a download outside one. The values are the caller's, already in
// UTF-8; each line ends in "\n". Any thread.

#include <cstdint>
#include <string>

namespace tolvane::texts {

// How an update run ended when it had nothing to do, in place of a status text.
inline constexpr const char* kNothingToUpdate = "нечего обновлять";

// The block's opening lines: when, which game folder, which server and the run's choices.
std::string RunLogStart(const std::string& timestamp, const std::string& folder_utf8,
                        const std::string& server, bool full_check, std::int32_t revision,
                        bool backups);
// What the run did: the manifest's revision, the files it counted, and the bytes it downloaded in
// `seconds`.
std::string RunLogTotals(std::int32_t manifest_revision, std::int32_t checked, std::int32_t queued,
                         std::int32_t installed, std::int32_t failed, std::int64_t bytes,
                         double seconds);
// A download tried again, and why.
std::string LogRetryLine(const std::string& retry_utf8);
// How many more retries the block leaves out.
std::string LogMoreRetriesLine(std::int64_t count);
// A failure's reason.
std::string LogReasonLine(const std::string& reason_utf8);
// The block's last line: how it ended.
std::string LogOutcomeLine(const std::string& how_utf8);

// The opening line of a download's block: `what` is downloaded from `url`.
std::string DownloadLogStart(const std::string& timestamp, const std::string& what,
                             const std::string& url);

}  // namespace tolvane::texts
