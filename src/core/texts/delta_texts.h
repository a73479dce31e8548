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
// The run used no patches, and why (its files went by their chunks).
std::string LogNoPatchesLine(const std::string& why_utf8);
// How many more files the block leaves out of these lines.
std::string LogMorePartsLines(std::int64_t count);

// Why parts were not used (the words after the path or "no parts").
namespace delta {
// The revision's lists a launcher reads before the parts: of chunk indexes, of patches.
enum class RevisionList { kChunks, kPatches };
std::string ListNotPublished(RevisionList list, const std::string& url, int status);
std::string ListUnreachable(RevisionList list, const std::string& url, const std::string& failure);
std::string ListUnusable(RevisionList list, const std::string& url, const std::string& why);
std::string ListUnsigned(RevisionList list, const std::string& url);
std::string ListSignatureRefused(RevisionList list, const std::string& url, const std::string& why);
std::string ListOfOtherRevision(RevisionList list, std::int64_t listed, std::int32_t wanted);
// Why a list's signature is refused (the words after "signature").
std::string SignatureOfOtherKeys();
std::string SignedForOtherChannel();
std::string SignatureExpiredOrUnreadable();
std::string PatchNotWorthIt();
std::string IndexUnusable(const std::string& url, const std::string& why);
// Why an index is unusable (the words after its URL).
std::string IndexNotTheOneListed();
std::string IndexOfOtherFile();
std::string LocalCopyUnreadable();
std::string NotWorthIt(std::int64_t parts, std::int64_t whole);
std::string PartsNotFetched(const std::string& why);
std::string PartsDoNotCheck(const std::string& why);
std::string AlreadyHalfDownloaded();
}  // namespace delta

}  // namespace tolvane::texts
