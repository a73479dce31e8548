/*
 * Add packs a scanned line into a small record, and Entry turns the record's offset back into a
 * full entry, checked against the size kept from the scan.
 */
#include "run/file_queue.h"

#include <cerrno>

#include "texts/failure_reasons.h"
#include "util/errors.h"

namespace tolvane {

void FileQueue::Add(const manifest::FileLine& line, const std::optional<MD5Digest>& local_digest) {
  files_.push_back({.line_at = line.offset,
                    .download_size = *line.entry->download_size,
                    .local_digest = local_digest.value_or(MD5Digest{}),
                    .has_local_digest = local_digest.has_value()});
}

std::string FileQueue::LocalDigest(std::size_t i) const {
  return files_[i].has_local_digest ? DigestToHex(files_[i].local_digest) : std::string();
}

manifest::FileEntry FileQueue::Entry(std::size_t i) const {
  // The run's lock keeps the manifest as the scan read it; anything else is a broken disk.
  std::optional<manifest::FileEntry> entry;
  // Stays EIO when the line reads but does not parse or match; a failed read puts its own code
  // here.
  int error_code = EIO;
  try {
    entry = manifest::ParseFileLine(manifest_.LineAt(files_[i].line_at));
  } catch (const EInOutError& error) {
    error_code = error.ErrorCode();
  }
  // An entry without a download size compares unequal too, so callers may dereference the returned
  // download_size.
  if (!entry || entry->download_size != files_[i].download_size) {
    throw ERunFailure(reasons::FileFailed(FileAction::kRead, "files.lst", error_code));
  }
  return std::move(*entry);
}

}  // namespace tolvane
