/*
 * Checks a chunk folder in three passes: the chunk lists, then the patch lists, then the files
 * that neither names. The passes share `named`, the set of index, pack and patch file names that
 * the first two fill and the last one reads, so the stray files have to come last. The first pass
 * also returns the index of each listed content by its MD5, which the second needs to apply a
 * patch to its earlier content. Findings go into the report as faults, warnings and counts, and a
 * fault in one list, index or patch does not keep the next from being checked.
 */
#include "publish/release/chunk_folder_check.h"

#include <map>
#include <set>
#include <system_error>

#include "bzip2/bzip2_stream.h"
#include "delta_formats/chunk_index.h"
#include "delta_formats/chunk_list.h"
#include "delta_formats/file_patch.h"
#include "delta_formats/patch_list.h"
#include "digest/md5.h"
#include "platform/file_handle.h"
#include "platform/path.h"
#include "publish/chunks/chunk_names.h"
#include "publish/chunks/chunk_verify.h"
#include "publish/chunks/indexed_content.h"
#include "publish/release/signature_check.h"
#include "publish/tree/publisher.h"
#include "publish/tree/revision_file.h"
#include "util/file_io.h"
#include "util/hex.h"
#include "util/stream.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

using Keys = std::optional<std::vector<minisign::PublicKey>>;

std::string Served(const std::string& name) { return std::string(chunking::kChunkFolder) + name; }

// The list's text when it is there and its signature holds (when keys are given); what does not
// hold is named.
std::optional<std::string> ListText(const fs::path& folder, const std::string& name,
                                    std::int32_t revision, const Keys& keys,
                                    TreeCheckReport& report) {
  std::string text;
  if (!ReadWholeFile(platform::ToPlatformName(folder / name), text)) {
    report.faults.push_back(Served(name) + ": missing; every build writes it");
    return std::nullopt;
  }
  // Counted as soon as it is read, so a list that later fails its signature or does not parse is
  // still in the count.
  ++report.lists;
  // A signature that does not hold only leaves the count as it is: the text is returned all the
  // same, so the list's entries are checked too. Without keys no signature is looked at.
  if (keys && CheckSignatureOf(folder / name, Served(name), revision, *keys, report.faults)) {
    ++report.signatures;
  }
  return text;
}

// A template because chunk lists and patch lists are separate types that both carry `revision`. A
// list named for revision 41 whose text says 40 gives the fault "says revision 40", and the
// callers then leave its entries unchecked.
template <typename List>
bool RevisionHolds(const List& list, const std::string& name, std::int32_t revision,
                   TreeCheckReport& report) {
  if (list.revision == revision) return true;
  report.faults.push_back(Served(name) + ": says revision " + std::to_string(list.revision));
  return false;
}

// Adds no fault of its own. Callers take an empty result as nothing to go by: the size is not
// filled in, the packs are not named, or the patch is read without its earlier content.
std::optional<chunking::ChunkIndex> ReadIndex(const fs::path& folder,
                                              const manifest::IndexName& name) {
  std::string bytes;
  if (!ReadWholeFile(platform::ToPlatformName(folder / chunking::IndexFileName(name.hash)),
                     bytes)) {
    return std::nullopt;
  }
  return chunking::ReadIndexFile(bytes);
}

// Every index of a list, each checked once whichever lists name it; `files` by MD5 names the
// content in the faults when the manifest has it.
void CheckIndexes(const fs::path& folder, const manifest::ChunkList& list,
                  const std::map<std::string, const CheckedFile*>& files, unsigned threads,
                  std::set<std::string>& checked, TreeCheckReport& report) {
  for (const auto& [md5, name] : list.indexes) {
    // `checked` lives across all the lists of a run, so an index that revisions 40 and 41 both
    // name is verified and counted once, with the first list that names it.
    if (!checked.insert(chunking::IndexFileName(name.hash)).second) continue;
    ++report.indexes;
    RevisionFile file;
    // This name stands in the faults unless the manifest has a file with the same MD5, whose path
    // then replaces it.
    file.name = "content " + md5 + " of revision " + std::to_string(list.revision);
    file.md5 = md5;
    if (const auto found = files.find(md5); found != files.end()) {
      file.name = found->second->name;
    }
    if (const auto found = files.find(md5); found != files.end() && found->second->size) {
      // Without a size from the manifest, the index's own figure is used; the MD5 to be met still
      // comes from the list.
      file.size = *found->second->size;
    } else if (const auto index = ReadIndex(folder, name)) {
      file.size = index->file_size;
    }
    // VerifyIndex tells of a fault by throwing. Catching it inside the loop turns it into one line
    // and lets the remaining indexes be checked.
    try {
      VerifyIndex(folder, name, file, threads);
    } catch (const std::exception& e) {
      report.faults.push_back(Served(chunking::IndexFileName(name.hash)) + ": " + e.what());
    }
  }
}

// The revision's list names an index for every large file of the manifest and none of others.
void CheckCoverage(const manifest::ChunkList& list, const std::string& name,
                   const std::map<std::string, const CheckedFile*>& files,
                   TreeCheckReport& report) {
  for (const auto& [md5, file] : files) {
    // A file without a size is passed over, since it cannot be told whether it is large. A file of
    // exactly kLargeFile bytes counts as large and needs an index.
    if (file->size && *file->size >= kLargeFile && !list.indexes.contains(md5)) {
      report.faults.push_back(Served(name) + ": no index for " + file->name +
                              "; its players download it whole");
    }
  }
  // The other direction holds only for the revision being checked: older lists may well name
  // contents that this manifest no longer has, which is why the caller does not bring them here.
  for (const auto& [md5, index] : list.indexes) {
    if (!files.contains(md5)) {
      report.faults.push_back(Served(name) + ": names content " + md5 +
                              " that no file of the manifest has");
    }
  }
}

// Reads a patch to its end: the new content it makes, from the earlier content when `earlier`
// reads it, else only its new bytes (the copies cannot be told). Throws what the readers throw.
std::string MadeDigest(const fs::path& patch, IndexedContent* earlier, patching::PatchEnds& ends) {
  TFileStream in(platform::ToPlatformName(patch), TFileStream::Access::kRead);
  TBZDecompressionStream decoded(in);
  // With no earlier content nothing can be hashed, so the digest returned is the one the patch
  // itself states at its end. Every piece still has to be read, because the ends come after the
  // last of them.
  if (!earlier) {
    patching::PatchReader reader(decoded);
    std::vector<std::uint8_t> bytes(1 << 16);
    while (const auto piece = reader.Next()) {
      // A piece with an old offset is a copy and has no bytes of its own in the patch, so nothing
      // is read for it. A new piece is read in parts of at most 65536 bytes: one of 150000 takes
      // 65536, 65536 and 18928.
      for (std::uint64_t left = piece->old_offset ? 0 : piece->length; left > 0;) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size()));
        reader.ReadNew(bytes.data(), part);
        left -= part;
      }
    }
    ends = reader.Ends();
    return DigestToHex(ends.new_md5);
  }
  MD5Context md5;
  MD5Init(md5);
  // Applies the patch without writing the result: each stretch of new content goes straight into
  // the MD5, so a large file is neither stored on disk nor gathered in memory here.
  ends = patching::ApplyPatch(
      decoded,
      [earlier](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
        earlier->Read(offset, out, size);
      },
      [&md5](const std::uint8_t* data, std::size_t size) {
        MD5Update(md5, data, static_cast<std::uint32_t>(size));
      });
  MD5Digest digest;
  MD5Final(digest, md5);
  return DigestToHex(digest);
}

// Returns the first fault found, or nothing when the patch holds. The cheap tests come first: the
// file's presence and size, then its hash, and only then the decoding. `from` and `to` are the
// MD5s of the earlier and the new content.
std::optional<std::string> PatchFault(const fs::path& folder, const std::string& from,
                                      const std::string& to, const manifest::PatchName& name,
                                      const std::optional<manifest::IndexName>& earlier_index) {
  const fs::path patch = folder / patching::PatchFileName(name.hash);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(patch, error);
  if (error) return "missing (" + error.message() + ")";
  if (size != static_cast<std::uintmax_t>(name.size)) {
    return std::to_string(size) + " bytes, its list says " + std::to_string(name.size);
  }
  // The file's name is made from this hash, so damage that keeps the length is caught here, before
  // anything is decompressed.
  if (chunking::HashFile(platform::ToPlatformName(patch)) != name.hash) {
    return "its bytes are not those its name says";
  }
  try {
    // `earlier` stays empty when no index is known for the old content or the index does not read.
    // The patch is then read through but not applied.
    const auto index = earlier_index ? ReadIndex(folder, *earlier_index) : std::nullopt;
    std::optional<IndexedContent> earlier;
    if (index) earlier.emplace(folder, *index);
    patching::PatchEnds ends;
    const std::string made = MadeDigest(patch, earlier ? &*earlier : nullptr, ends);
    // Compared before `made`, so that a patch meant for another pair of contents is told apart
    // from one that names the right pair but makes other bytes.
    if (DigestToHex(ends.old_md5) != from || DigestToHex(ends.new_md5) != to ||
        ends.new_size != name.new_size) {
      return "it names other contents than its list";
    }
    // Can differ only when the patch was applied: otherwise `made` is the new MD5 from its ends,
    // already compared with `to` above.
    if (made != to) return "it does not make content " + to;
  } catch (const std::exception& e) {
    return std::string("does not read: ") + e.what();
  }
  return std::nullopt;
}

void CheckPatches(const fs::path& folder, const manifest::PatchList& list,
                  const std::map<std::string, manifest::IndexName>& indexes,
                  std::set<std::string>& named, TreeCheckReport& report) {
  for (const auto& [contents, name] : list.patches) {
    // An entry without a name has no patch file, so there is nothing to check or count.
    if (!name) continue;
    ++report.patches;
    // Named before it is checked, so that a patch with a fault is not also said to be a stray
    // file.
    named.insert(patching::PatchFileName(name->hash));
    // An entry's key is a pair of MD5s, the earlier content first. Its index may come from any
    // chunk list that was accepted, not just from that of the revision before.
    const auto earlier = indexes.find(contents.first);
    const auto fault =
        PatchFault(folder, contents.first, contents.second, *name,
                   earlier == indexes.end() ? std::nullopt
                                            : std::optional<manifest::IndexName>(earlier->second));
    if (fault) report.faults.push_back(Served(patching::PatchFileName(name->hash)) + ": " + *fault);
  }
}

// The index files of a list and the packs they name, into `named`.
void NameIndexesAndPacks(const fs::path& folder, const manifest::ChunkList& list,
                         std::set<std::string>& named) {
  for (const auto& [md5, name] : list.indexes) {
    // An index seen before had its packs named then, so it is not read again. One that does not
    // read is still named itself, but adds no packs.
    if (!named.insert(chunking::IndexFileName(name.hash)).second) continue;
    if (const auto index = ReadIndex(folder, name)) {
      for (const chunking::PackName& pack : index->packs) {
        named.insert(chunking::PackFileName(pack.hash));
      }
    }
  }
}

// Every chunk list with its indexes; the indexes of all, for the patches.
std::map<std::string, manifest::IndexName> CheckChunkLists(
    const fs::path& folder, std::int32_t revision,
    const std::map<std::string, const CheckedFile*>& by_md5, const Keys& keys, unsigned threads,
    std::set<std::string>& named, TreeCheckReport& report) {
  std::map<std::int32_t, std::string> lists = RevisionListNames(folder, kChunkListEnding);
  // Adds the checked revision's list only when the folder has none, so that its absence becomes a
  // fault. With lists 39 and 40 in the folder and a check of 41, three are gone through and the
  // last is reported missing.
  lists.emplace(revision, manifest::ChunkListFileName(revision));
  std::set<std::string> checked;
  std::map<std::string, manifest::IndexName> indexes;
  for (const auto& [listed, name] : lists) {
    const auto text = ListText(folder, name, listed, keys, report);
    if (!text) continue;
    std::string why;
    const auto list = manifest::ReadChunkList(*text, &why);
    if (!list) {
      report.faults.push_back(Served(name) + ": does not read: " + why);
      continue;
    }
    // Done before the revision is compared: a list that reads but says another revision still
    // keeps its files from being told as strays.
    NameIndexesAndPacks(folder, *list, named);
    if (!RevisionHolds(*list, name, listed, report)) continue;
    if (listed == revision) CheckCoverage(*list, name, by_md5, report);
    // The manifest's files belong to the checked revision alone. Older lists get an empty map, so
    // their faults name a content by MD5 and revision, and its size comes from the index.
    CheckIndexes(folder, *list, listed == revision ? by_md5 : decltype(by_md5){}, threads, checked,
                 report);
    // An MD5 already present keeps its first index. The lists go by rising revision, so that is
    // the one from the oldest list.
    indexes.insert(list->indexes.begin(), list->indexes.end());
  }
  return indexes;
}

void CheckPatchLists(const fs::path& folder, std::int32_t revision,
                     const std::map<std::string, manifest::IndexName>& indexes, const Keys& keys,
                     std::set<std::string>& named, TreeCheckReport& report) {
  std::map<std::int32_t, std::string> lists = RevisionListNames(folder, kPatchListEnding);
  // As with the chunk lists, the checked revision must have its patch list even when the folder
  // shows none.
  lists.emplace(revision, manifest::PatchListFileName(revision));
  for (const auto& [listed, name] : lists) {
    const auto text = ListText(folder, name, listed, keys, report);
    if (!text) continue;
    std::string why;
    const auto list = manifest::ReadPatchList(*text, &why);
    if (!list) {
      report.faults.push_back(Served(name) + ": does not read: " + why);
    } else if (RevisionHolds(*list, name, listed, report)) {
      CheckPatches(folder, *list, indexes, named, report);
    }
  }
}

// Nothing when the file opens for reading; else the system's reason.
std::optional<std::string> Unreadable(const fs::path& file) {
  platform::FileHandle handle;
  const int error =
      handle.Open(platform::ToPlatformName(file), platform::FileHandle::Access::kRead);
  if (error == 0) return std::nullopt;
  return platform::ErrorMessage(error);
}

// What a file that no kept list names is, as the operator should hear of it; nothing for a file
// a list names or one whose content another check reads.
std::optional<std::string> StrayNote(const std::string& name, const std::set<std::string>& named) {
  switch (ReadChunkFileName(name).kind) {
    case ChunkFileKind::kChunkList:
    case ChunkFileKind::kPatchList:
    case ChunkFileKind::kSignature:
    case ChunkFileKind::kKeptManifest:
    case ChunkFileKind::kEarlierContent:
      return std::nullopt;
    case ChunkFileKind::kIndex:
    case ChunkFileKind::kPack:
    case ChunkFileKind::kPatch:
      // `named` holds bare file names as the lists spell them, without the folder, so `name` must
      // come in the same form.
      if (named.contains(name)) return std::nullopt;
      return "no kept list names it (the next build removes it)";
    case ChunkFileKind::kTemporary:
      return "left by a build that did not finish (the next build removes it)";
    case ChunkFileKind::kUnknown:
      break;
  }
  return "not a file the publisher writes (no build removes it)";
}

// The files no kept list names are said, for they only cost room; one that cannot even be read is
// a fault, for push cannot send it and no build can tell what it holds.
void CheckStrayFiles(const fs::path& folder, const std::set<std::string>& named,
                     TreeCheckReport& report) {
  std::error_code error;
  // A folder that cannot be opened, or an error on the way, ends the loop without throwing and
  // without a fault; what was found until then stays in the report.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The name is taken as UTF-8 whatever the platform's own path encoding, then copied byte by
    // byte, since char8_t text does not convert to std::string.
    const std::u8string utf8 = it->path().filename().u8string();
    const std::string name(utf8.begin(), utf8.end());
    const std::optional<std::string> note = StrayNote(name, named);
    if (!note) continue;
    std::error_code kind_error;
    // Asked before the file is opened, so that a folder is said to be one and not a file that
    // cannot be read. `kind_error` is separate from `error`, so a failure here does not end the
    // loop.
    if (it->is_directory(kind_error)) {
      report.warnings.push_back(Served(name) + ": a folder, which the publisher never writes");
    } else if (const auto why = Unreadable(it->path())) {
      report.faults.push_back(Served(name) + ": cannot be read (" + *why + "); " + *note);
    } else {
      report.warnings.push_back(Served(name) + ": " + *note);
    }
  }
}

}  // namespace

// Names for which RevisionBefore finds no revision are left out. A folder that does not open gives
// an empty map, so a caller that needs a certain list has to add it itself.
std::map<std::int32_t, std::string> RevisionListNames(const fs::path& folder,
                                                      std::string_view ending) {
  std::map<std::int32_t, std::string> lists;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::u8string utf8 = it->path().filename().u8string();
    const std::string name(utf8.begin(), utf8.end());
    if (const auto revision = RevisionBefore(name, ending)) lists[*revision] = name;
  }
  return lists;
}

void CheckChunkFolder(const fs::path& folder, std::int32_t revision,
                      const std::vector<CheckedFile>& files, const Keys& keys, unsigned threads,
                      TreeCheckReport& report) {
  std::map<std::string, const CheckedFile*> by_md5;
  // When several files share an MD5, the first one stands for them in the faults. The map points
  // into `files`, which must stay unchanged while the map is used.
  for (const CheckedFile& file : files) by_md5.emplace(file.md5, &file);
  std::set<std::string> named;
  const auto indexes = CheckChunkLists(folder, revision, by_md5, keys, threads, named, report);
  CheckPatchLists(folder, revision, indexes, keys, named, report);
  CheckStrayFiles(folder, named, report);
}

}  // namespace tolvane::publish
