#include "publish/chunks/chunk_store.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "delta_formats/file_patch.h"
#include "delta_formats/patch_list.h"
#include "platform/path.h"
#include "publish/chunks/chunk_names.h"
#include "util/file_io.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

using ListMap = std::map<std::int32_t, fs::path>;

std::string NameOf(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// The revision a list's file name spells: a chunk list's, or with `ending` another list's.
std::optional<std::int32_t> ListRevision(std::string_view name,
                                         std::string_view ending = kChunkListEnding) {
  return RevisionBefore(name, ending);
}

// Nothing when the folder cannot be listed to its end: a file left out of a listing must never
// look unnamed to the removals. A folder that is not there holds no files.
std::optional<std::vector<fs::path>> FilesEndingIn(const fs::path& folder,
                                                   std::string_view ending) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return files;
    return std::nullopt;
  }
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    const bool regular = it->is_regular_file(error);
    if (error) return std::nullopt;
    if (regular && NameOf(it->path()).ends_with(ending)) files.push_back(it->path());
  }
  if (error) return std::nullopt;
  return files;
}

std::optional<ListMap> ListFiles(const fs::path& folder,
                                 std::string_view ending = kChunkListEnding) {
  const auto files = FilesEndingIn(folder, ending);
  if (!files) return std::nullopt;
  ListMap lists;
  for (const fs::path& file : *files) {
    if (const auto revision = ListRevision(NameOf(file), ending)) lists[*revision] = file;
  }
  return lists;
}

std::optional<manifest::ChunkList> ReadList(const fs::path& file) {
  std::string text;
  if (!ReadWholeFile(platform::ToPlatformName(file), text)) return std::nullopt;
  return manifest::ReadChunkList(text);
}

std::optional<chunking::ChunkIndex> ReadIndexFile(const fs::path& folder,
                                                  const manifest::IndexName& name) {
  const fs::path file = folder / chunking::IndexFileName(name.hash);
  std::error_code error;
  if (fs::file_size(file, error) != static_cast<std::uintmax_t>(name.size) || error) {
    return std::nullopt;
  }
  std::string bytes;
  if (!ReadWholeFile(platform::ToPlatformName(file), bytes)) return std::nullopt;
  if (chunking::HashChunk(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) !=
      name.hash) {
    return std::nullopt;
  }
  return chunking::ReadIndexFile(bytes);
}

std::optional<manifest::PatchList> ReadPatches(const fs::path& file) {
  std::string text;
  if (!ReadWholeFile(platform::ToPlatformName(file), text)) return std::nullopt;
  return manifest::ReadPatchList(text);
}

// Hands each kept revision's list of `lists` to `take` as `read` reads it; false when one does not
// read.
template <typename Read, typename Take>
bool EachKeptList(const std::set<std::int32_t>& kept, const ListMap& lists, Read read, Take take) {
  for (const std::int32_t revision : kept) {
    const auto file = lists.find(revision);
    if (file == lists.end()) continue;
    const auto list = read(file->second);
    if (!list) return false;
    take(*list);
  }
  return true;
}

void Remove(const fs::path& file) {
  std::error_code ignored;  // a file that will not go is tried again by the next build
  fs::remove(file, ignored);
}

void RemoveUnnamed(const std::vector<fs::path>& files, const std::set<std::string>& named) {
  for (const fs::path& file : files) {
    if (!named.contains(NameOf(file))) Remove(file);
  }
}

// The pack files the indexes name; nothing when one of them is there but does not read.
std::optional<std::set<std::string>> PacksNamed(const fs::path& folder,
                                                const std::vector<manifest::IndexName>& indexes) {
  std::set<std::string> packs;
  for (const manifest::IndexName& name : indexes) {
    std::error_code error;
    // A kept list may name an index that is gone: it names no pack then.
    if (!fs::exists(folder / chunking::IndexFileName(name.hash), error) && !error) continue;
    const auto index = ReadIndexFile(folder, name);
    if (!index) return std::nullopt;
    for (const chunking::PackName& pack : index->packs) {
      packs.insert(chunking::PackFileName(pack.hash));
    }
  }
  return packs;
}

}  // namespace

fs::path ChunkFolder(const fs::path& out) {
  return out / fs::path(chunking::kChunkFolder).parent_path();
}

std::set<std::int32_t> KeptRevisions(const std::set<std::int32_t>& listed, std::int32_t revision,
                                     std::size_t keep) {
  std::set<std::int32_t> kept{revision};
  for (auto it = listed.rbegin();
       it != listed.rend() && kept.size() < std::max<std::size_t>(keep, 1); ++it) {
    kept.insert(*it);
  }
  return kept;
}

ChunkStore::ChunkStore(fs::path folder, std::int32_t revision, std::size_t keep)
    : folder_(std::move(folder)) {
  std::set<std::int32_t> listed;
  // A folder that does not list offers nothing to reuse: the build then writes every chunk anew.
  for (const auto& [listed_revision, file] : ListFiles(folder_).value_or(ListMap{})) {
    listed.insert(listed_revision);
    // A list that does not read names nothing a build may rely on.
    if (auto list = ReadList(file)) lists_.emplace(listed_revision, std::move(*list));
  }
  std::set<chunking::ChunkHash> read;
  // The tree's own revision is read for what it offers even when it will not be kept: its packs
  // stay until this build's prune, and without them one that keeps a single revision would write
  // every chunk of an unchanged client again.
  for (const std::int32_t kept : KeptRevisions(listed, revision, std::max<std::size_t>(keep, 2))) {
    const auto list = lists_.find(kept);
    if (list == lists_.end()) continue;
    for (const auto& [md5, name] : list->second.indexes) {
      if (!read.insert(name.hash).second) continue;
      const auto index = ReadIndexFile(folder_, name);
      if (!index || DigestToHex(index->md5) != md5) continue;
      if (std::all_of(index->packs.begin(), index->packs.end(),
                      [this](const chunking::PackName& pack) { return PackInPlace(pack); })) {
        reusable_.emplace(md5, name);
      }
      AddToCatalogue(*index);
    }
  }
}

bool ChunkStore::PackInPlace(const chunking::PackName& pack) {
  const auto [at, added] = packs_in_place_.emplace(pack.hash, false);
  if (added) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(folder_ / chunking::PackFileName(pack.hash), error);
    at->second = !error && size == pack.size;
  }
  return at->second;
}

// Only chunks whose pack is still in place are offered to the new indexes.
void ChunkStore::AddToCatalogue(const chunking::ChunkIndex& index) {
  for (const chunking::ChunkPlace& chunk : index.chunks) {
    const chunking::Frame& frame = index.frames[chunk.frame];
    const chunking::PackName& pack = index.packs[frame.pack];
    if (!PackInPlace(pack)) continue;
    chunking::Frame shared = frame;
    shared.pack = catalogue_.AddPack(pack);
    catalogue_.AddChunk(chunk.hash, {.frame = catalogue_.AddFrame(shared),
                                     .offset_in_frame = chunk.offset_in_frame});
  }
}

std::optional<manifest::IndexName> ChunkStore::ReusableIndex(const std::string& md5) const {
  const auto found = reusable_.find(md5);
  if (found == reusable_.end()) return std::nullopt;
  return found->second;
}

std::optional<chunking::ChunkIndex> ChunkStore::IndexOf(const std::string& md5) const {
  for (auto list = lists_.rbegin(); list != lists_.rend(); ++list) {
    const auto found = list->second.indexes.find(md5);
    if (found == list->second.indexes.end()) continue;
    if (auto index = ReadIndex(found->second)) return index;
  }
  return std::nullopt;
}

std::optional<chunking::ChunkIndex> ChunkStore::ReadIndex(const manifest::IndexName& name) const {
  return ReadIndexFile(folder_, name);
}

// Everything is listed and read before the first file goes: a listing cut short, or a kept list
// or index that does not read, leaves what it might name unknown, so nothing is removed.
void PruneChunkFolder(const fs::path& folder, std::int32_t revision, std::size_t keep) {
  const auto lists = ListFiles(folder);
  const auto patch_lists = ListFiles(folder, kPatchListEnding);
  const auto temporaries = FilesEndingIn(folder, kTemporaryEnding);
  const auto signatures = FilesEndingIn(folder, kSignatureEnding);
  const auto index_files = FilesEndingIn(folder, ".idx");
  const auto pack_files = FilesEndingIn(folder, ".pack");
  const auto patch_files = FilesEndingIn(folder, ".patch");
  if (!lists || !patch_lists || !temporaries || !signatures || !index_files || !pack_files ||
      !patch_files) {
    return;
  }
  std::set<std::int32_t> listed;
  for (const auto& entry : *lists) listed.insert(entry.first);
  const std::set<std::int32_t> kept = KeptRevisions(listed, revision, keep);
  std::vector<manifest::IndexName> indexes;
  const bool chunk_lists_read = EachKeptList(kept, *lists, ReadList, [&](const auto& list) {
    for (const auto& entry : list.indexes) indexes.push_back(entry.second);
  });
  std::set<std::string> named_patches;
  const bool patch_lists_read =
      EachKeptList(kept, *patch_lists, ReadPatches, [&](const auto& list) {
        for (const auto& entry : list.patches) {
          if (entry.second) named_patches.insert(patching::PatchFileName(entry.second->hash));
        }
      });
  if (!chunk_lists_read || !patch_lists_read) return;
  const auto packs = PacksNamed(folder, indexes);
  if (!packs) return;
  std::set<std::string> named_indexes;
  for (const manifest::IndexName& name : indexes) {
    named_indexes.insert(chunking::IndexFileName(name.hash));
  }

  // What a build that was stopped left half-written; no build runs beside this one.
  RemoveUnnamed(*temporaries, {});
  // A list goes before its signature: a launcher then never finds a list without one.
  for (const ListMap* revision_lists : {&*lists, &*patch_lists}) {
    for (const auto& [listed_revision, file] : *revision_lists) {
      if (!kept.contains(listed_revision)) Remove(file);
    }
  }
  for (const fs::path& signature : *signatures) {
    const std::string name = NameOf(signature);
    const std::string_view signed_name =
        std::string_view(name).substr(0, name.size() - kSignatureEnding.size());
    auto signed_revision = ListRevision(signed_name);
    if (!signed_revision) signed_revision = ListRevision(signed_name, kPatchListEnding);
    if (signed_revision && !kept.contains(*signed_revision)) Remove(signature);
  }
  RemoveUnnamed(*index_files, named_indexes);
  RemoveUnnamed(*pack_files, *packs);
  RemoveUnnamed(*patch_files, named_patches);
}

}  // namespace tolvane::publish
