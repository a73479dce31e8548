/*
 * Walks the client folder and turns its entries into the sorted list of files to publish.
 * ListFolder gathers the entries first; CollectClientFiles then passes each one to ReadEntry,
 * which checks a link's target, the name, the stamp and the size in that order. An entry that is
 * refused adds a line to `faults` and the walk goes on, so one run shows all that it found. The
 * list is complete only when no fault was added.
 */
#include "publish/tree/client_files.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

#include "platform/file_handle.h"
#include "platform/path.h"
#include "publish/tree/glob.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

// 2147483647, the largest signed 32-bit number.
constexpr std::uint64_t kLargestFile = (std::uint64_t{1} << 31) - 1;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  // u8string gives char8_t text, which does not convert to std::string, so its bytes are copied.
  return {text.begin(), text.end()};
}

// Why the link `link` may not be published; nothing when it names a file of the client folder.
std::optional<std::string> LinkFault(const fs::path& link, const fs::path& client) {
  std::error_code error;
  // The target is read for the messages alone; a failure here is overwritten by the next call,
  // whose `error` decides.
  const std::string target = Utf8(fs::read_symlink(link, error));
  // Follows a chain of links to its end, and fails for a missing target or a loop.
  const fs::path resolved = fs::canonical(link, error);
  if (error) return "a link to " + target + ", which is not there";
  if (!LiesInside(resolved, client)) return "a link to " + target + ", outside the client folder";
  if (!fs::is_regular_file(resolved, error)) {
    return "a link to " + target + ", which is no file (links to folders are not followed)";
  }
  return std::nullopt;
}

// Compared with a stamp's `changed`, so both must count nanoseconds from the same epoch.
std::int64_t NowInNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Fills `file` from the entry, or says why it may not be published.
std::optional<std::string> ReadEntry(const fs::directory_entry& entry, const fs::path& client,
                                     ClientFile& file) {
  if (entry.is_symlink()) {
    if (std::optional<std::string> fault = LinkFault(entry.path(), client)) return fault;
  }
  std::string reason;
  const std::optional<ManifestPath> path = ToManifestPath(file.relative, reason);
  if (!path) return reason;
  const std::optional<platform::FileStamp> stamp =
      platform::ReadFileStamp(platform::ToPlatformName(entry.path()));
  if (!stamp) return "cannot be looked at: " + platform::ErrorMessage(platform::LastErrorCode());
  if (stamp->size > kLargestFile) return "2 GiB or larger; the launcher's sizes are 32-bit";
  file.path = *path;
  file.stamp = *stamp;
  // For a file changed at 10 s, a read at 12.5 s is too early (13 is not below 12.5), and one at
  // 14 s is settled. A change time ahead of the clock counts as unsettled too.
  file.settled =
      stamp->changed + std::chrono::nanoseconds(kStampSettles).count() < NowInNanoseconds();
  return std::nullopt;
}

// The entries of `folder` and of the folders below it, links to folders left unfollowed; a
// folder that cannot be listed adds its line, named by its path in the client folder, and the
// others are listed still.
void ListFolder(const fs::path& folder, const fs::path& client_folder,
                std::vector<fs::directory_entry>& entries, std::vector<std::string>& faults) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    // The link test comes first, as is_directory follows links. A link to a folder thus becomes an
    // entry that LinkFault refuses, and a link back up the tree cannot make the walk endless.
    const bool below = !it->is_symlink(error) && it->is_directory(error);
    if (below) {
      ListFolder(it->path(), client_folder, entries, faults);
    } else {
      entries.push_back(*it);
    }
  }
  if (error) {
    // Relative to itself the client folder would be named ".", so it is given in full.
    const std::string name = folder == client_folder
                                 ? platform::ToPlatformName(client_folder)
                                 : Utf8(folder.lexically_relative(client_folder));
    faults.push_back(name + ": the folder cannot be listed: " + error.message());
  }
}

}  // namespace

// Compares whole names, not characters: for the folder "a", "a/b" gives "b" and is inside, while
// "ab" gives "../ab" and is not. Equal paths give "." and count as inside; paths with no relative
// form give an empty one and do not.
bool LiesInside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

std::vector<ClientFile> CollectClientFiles(const PublishOptions& options,
                                           std::vector<std::string>& faults) {
  std::vector<ClientFile> files;
  // The caller's earlier lines keep their place; just those added here are sorted.
  const std::size_t earlier_faults = faults.size();
  // Serves the link check, which compares resolved paths. The listing keeps the operator's
  // spelling, so that lexically_relative below works on paths that begin alike.
  const fs::path client = fs::canonical(options.client);
  std::vector<fs::directory_entry> entries;
  ListFolder(options.client, options.client, entries, faults);
  for (const fs::directory_entry& entry : entries) {
    // Devices, sockets and the like are passed over without a fault; links go on to be judged by
    // their target.
    if (!entry.is_symlink() && !entry.is_regular_file()) continue;
    ClientFile file;
    file.source = entry.path();
    file.relative = Utf8(entry.path().lexically_relative(options.client));
    if (const std::optional<std::string> fault = ReadEntry(entry, client, file)) {
      faults.push_back(file.relative + ": " + *fault);
      continue;
    }
    file.self = !options.self.empty() && file.relative == options.self;
    // A pattern or an exact path is enough. The updater's own file may be critical as well, as the
    // two marks are set apart.
    file.critical =
        std::any_of(options.critical.begin(), options.critical.end(),
                    [&](const std::string& p) { return GlobMatch(p, file.relative); }) ||
        std::find(options.critical_paths.begin(), options.critical_paths.end(), file.relative) !=
            options.critical_paths.end();
    files.push_back(std::move(file));
  }
  // In the order of their names, as a folder's listing is in none.
  std::sort(faults.begin() + static_cast<std::ptrdiff_t>(earlier_faults), faults.end());
  std::sort(files.begin(), files.end(), [](const ClientFile& a, const ClientFile& b) {
    return a.path.manifest < b.path.manifest;
  });
  return files;
}

}  // namespace tolvane::publish
