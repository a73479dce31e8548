#pragma once
// What the log tells of delta updates, in UTF-8 like the log: per file whether it came by its
// changed parts and what that saved, or why it came whole; and why a run used no parts at all.
// Delta updates never fail a file, so these are log lines, not reasons. Any thread.

#include <cstdint>
#include <string>

namespace tolvane::texts {

// A file assembled from the chunks the player had and `fetched` bytes of parts, where the whole
// file was `whole` bytes to download.
std::string LogByPartsLine(const std::string& path_utf8, std::int64_t fetched, std::int64_t whole);
// A file downloaded whole although it had a local copy, and why.
std::string LogWholeInsteadLine(const std::string& path_utf8, const std::string& why_utf8);
// The run fetched no parts at all, and why.
std::string LogNoPartsLine(const std::string& why_utf8);
// How many more files the block leaves out of these lines.
std::string LogMorePartsLines(std::int64_t count);

// Why parts were not used (the words after the path or "no parts").
namespace delta {
std::string ListNotPublished(const std::string& url, int status);
std::string ListUnreachable(const std::string& url, const std::string& failure);
std::string ListUnusable(const std::string& url, const std::string& why);
std::string ListUnsigned(const std::string& url);
std::string ListSignatureRefused(const std::string& url, const std::string& why);
std::string ListOfOtherRevision(std::int64_t listed, std::int32_t wanted);
std::string IndexUnusable(const std::string& url, const std::string& why);
std::string LocalCopyUnreadable();
std::string NotWorthIt(std::int64_t parts, std::int64_t whole);
std::string NoRoomToAssemble();
std::string PartsNotFetched(const std::string& why);
std::string PartsDoNotCheck(const std::string& why);
std::string AlreadyHalfDownloaded();
}  // namespace delta

}  // namespace tolvane::texts
