/*
 * Downloads the lists and the index that a delta update is planned from, and gives each out only
 * once its checks pass. FetchFromTrees tries the trees in order; the body it brings is then parsed
 * and compared with what was asked for. Both lists go through FetchRevisionList, which also checks
 * the signature when keys are trusted, while an index is checked by its size and hash and by the
 * MD5 inside it. An outcome carries either the result with the trees reordered for the next
 * requests, or a reason in `why`.
 */
#include "delta/chunk_source.h"

#include <chrono>

#include "texts/delta_texts.h"
#include "texts/failure_reasons.h"
#include "transfer/transfers.h"
#include "trust/trust_check.h"
#include "util/cp1251.h"
#include "util/local_path.h"

namespace tolvane::delta {
namespace {

// The first tree that answers 2xx; `fetched` has the last answer otherwise.
struct Found {
  SmallFile file;
  // Position in the trees asked of the one that `file` and `url` belong to.
  std::size_t base = 0;
  std::string url;
  bool read = false;
};

Found FetchFromTrees(const std::vector<std::string>& bases, const std::string& name,
                     std::size_t cap) {
  Found found;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    found.base = i;
    found.url = bases[i] + name;
    found.file = FetchSmallFile(found.url, cap);
    // An answer such as 404 is read as well, so the status decides too. If the first tree gives
    // 404 and the second 200, the loop stops with `base` 1; if none succeeds, `file` and `url`
    // stay those of the last tree, for the failure text.
    found.read = found.file.outcome == SmallFile::Outcome::kRead && found.file.status < 300;
    if (found.read) break;
  }
  return found;
}

// The URLs shown end up in log texts, so credentials are taken out first.
std::string Shown(const std::string& url) { return WithoutCredentials(url); }

// The trees with the one that answered first: the files beside what it served are asked of it
// first too.
std::vector<std::string> AnsweredFirst(const std::vector<std::string>& bases, std::size_t first) {
  // `first` must be a valid position, which holds once a fetch has succeeded. Trees A, B, C with
  // `first` 1 become B, A, C: the others keep their order.
  std::vector<std::string> ordered = {bases[first]};
  for (std::size_t i = 0; i < bases.size(); ++i) {
    if (i != first) ordered.push_back(bases[i]);
  }
  return ordered;
}

using texts::delta::RevisionList;

// Why the signature of the list at `url`, with its bytes `list`, is not to be trusted; empty when
// it is.
std::string SignatureRefusal(const ListRequest& request, RevisionList kind, const std::string& url,
                             const std::string& list) {
  // Asked of the very URL that served the list, so the two come from the same tree.
  const SmallFile signature = FetchSmallFile(url + ".minisig", minisign::kMaxSignatureFile);
  // A signature that could not be fetched, for whatever reason, is passed to CheckTrust as none at
  // all.
  const bool found = signature.outcome == SmallFile::Outcome::kRead && signature.status < 300;
  TrustQuery query{.keys = request.trusted_keys};
  query.comment =
      TrustQuery::Comment{.channel = request.channel,
                          .now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count(),
                          .revision = request.revision};
  const TrustVerdict verdict =
      CheckTrust(SignedContent{.bytes = [&list] { return list; }},
                 found ? std::optional<std::string>(signature.body) : std::nullopt, query);
  // Empty means accepted, and FetchRevisionList goes by that, so every refusal below has to return
  // a text.
  if (verdict.Accepted()) return {};
  switch (*verdict.refusal) {
    case TrustRefusal::kUnsigned:
      return texts::delta::ListUnsigned(kind, Shown(url));
    case TrustRefusal::kUnreadable:
      return texts::delta::ListSignatureRefused(kind, Shown(url), verdict.why);
    case TrustRefusal::kUnknownKey:
    case TrustRefusal::kAltered:
      return texts::delta::ListSignatureRefused(kind, Shown(url),
                                                texts::delta::SignatureOfOtherKeys());
    // A list keeps no signed state of its own, so it is never older than one; were it, it would be
    // of another revision than the one asked for.
    case TrustRefusal::kOtherRevision:
    case TrustRefusal::kOlderRevision:
    case TrustRefusal::kSignedEarlier:
      // -1 stands in when the signature's comment gave no revision.
      return texts::delta::ListOfOtherRevision(kind, verdict.comment.revision.value_or(-1),
                                               request.revision);
    case TrustRefusal::kOtherChannel:
      return texts::delta::ListSignatureRefused(kind, Shown(url),
                                                texts::delta::SignedForOtherChannel());
    case TrustRefusal::kExpiryUnreadable:
    case TrustRefusal::kExpired:
      return texts::delta::ListSignatureRefused(kind, Shown(url),
                                                texts::delta::SignatureExpiredOrUnreadable());
  }
  // Reached only with a value that no case above names; it still ends as a refusal, not as the
  // empty string that means accepted.
  return texts::delta::ListUnsigned(kind, Shown(url));
}

// The revision's list `name` from the first tree that has it, read by `read` (which names why it
// does not read), of the revision asked for and signed as the request wants.
template <typename List, typename Read>
RevisionListOutcome<List> FetchRevisionList(const ListRequest& request, RevisionList kind,
                                            const std::string& name, std::size_t cap, Read read) {
  RevisionListOutcome<List> outcome;
  const Found found =
      FetchFromTrees(request.bases, std::string(chunking::kChunkFolder) + name, cap);
  // Set before the checks, so an outcome that is refused still reports the size of the body.
  outcome.bytes = static_cast<std::int64_t>(found.file.body.size());
  if (!found.read) {
    outcome.why = found.file.outcome == SmallFile::Outcome::kRead
                      ? texts::delta::ListNotPublished(kind, Shown(found.url), found.file.status)
                      : texts::delta::ListUnreachable(
                            kind, Shown(found.url),
                            Cp1251ToUtf8(reasons::HttpFailureText(found.file.failure)));
    return outcome;
  }
  std::string why;
  std::optional<List> list = read(found.file.body, &why);
  if (!list) {
    outcome.why = texts::delta::ListUnusable(kind, Shown(found.url), why);
    return outcome;
  }
  // A tree may serve a well-formed list under the right name that is for another revision, so the
  // number inside the list is compared too.
  if (list->revision != request.revision) {
    outcome.why = texts::delta::ListOfOtherRevision(kind, list->revision, request.revision);
    return outcome;
  }
  // With no trusted keys the signature is not even asked for.
  if (!request.trusted_keys.empty()) {
    outcome.why = SignatureRefusal(request, kind, found.url, found.file.body);
    if (!outcome.why.empty()) return outcome;
  }
  // The list is handed over last, so an outcome that returned earlier holds a reason and no list.
  outcome.list = std::move(list);
  outcome.bases = AnsweredFirst(request.bases, found.base);
  return outcome;
}

}  // namespace

ListOutcome FetchChunkList(const ListRequest& request) {
  return FetchRevisionList<manifest::ChunkList>(
      request, RevisionList::kChunks, manifest::ChunkListFileName(request.revision),
      manifest::kMaxChunkListBytes, manifest::ReadChunkList);
}

PatchListOutcome FetchPatchList(const ListRequest& request) {
  return FetchRevisionList<manifest::PatchList>(
      request, RevisionList::kPatches, manifest::PatchListFileName(request.revision),
      manifest::kMaxPatchListBytes, manifest::ReadPatchList);
}

IndexOutcome FetchChunkIndex(const std::vector<std::string>& bases, const manifest::IndexName& name,
                             const std::string& digest) {
  IndexOutcome outcome;
  const std::string file = std::string(chunking::kChunkFolder) + chunking::IndexFileName(name.hash);
  // The listed size is also the cap of the download, as a longer file could not be the one listed.
  const Found found = FetchFromTrees(bases, file, static_cast<std::size_t>(name.size));
  outcome.bytes = static_cast<std::int64_t>(found.file.body.size());
  // Returns a copy of the outcome as it stands at the call, so `bytes` must be set before and an
  // unwanted index cleared first.
  const auto refuse = [&outcome, &found](const std::string& why) {
    outcome.why = texts::delta::IndexUnusable(Shown(found.url), why);
    return outcome;
  };
  if (!found.read) {
    return refuse(found.file.outcome == SmallFile::Outcome::kRead
                      ? "HTTP " + std::to_string(found.file.status)
                      : Cp1251ToUtf8(reasons::HttpFailureText(found.file.failure)));
  }
  const std::string& body = found.file.body;
  // The hash covers the file as downloaded, still compressed, so it is checked before anything is
  // decoded. The size comes first and spares hashing a body of the wrong length.
  if (static_cast<std::int64_t>(body.size()) != name.size ||
      chunking::HashChunk(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()) !=
          name.hash) {
    return refuse(texts::delta::IndexNotTheOneListed());
  }
  std::string why;
  outcome.index = chunking::ReadIndexFile(body, &why);
  if (!outcome.index) return refuse(why);
  // The hash proves this is the file the list names; this proves it describes the content wanted.
  // The comparison is of text, so `digest` must be written the way DigestToHex writes it.
  if (DigestToHex(outcome.index->md5) != digest) {
    // Without the reset, the copy that `refuse` returns would carry the index along with the
    // reason.
    outcome.index.reset();
    return refuse(texts::delta::IndexOfOtherFile());
  }
  outcome.bases = AnsweredFirst(bases, found.base);
  return outcome;
}

}  // namespace tolvane::delta
