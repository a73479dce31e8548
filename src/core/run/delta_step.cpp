#include "run/delta_step.h"

#include <algorithm>
#include <string>

#include "delta/chunk_source.h"
#include "delta_formats/chunk_plan.h"
#include "manifest/game_paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "run/run_downloads.h"
#include "texts/delta_texts.h"
#include "texts/status_texts.h"
#include "transfer/resume_record.h"
#include "util/cp1251.h"
#include "util/local_path.h"
#include "worker/work_pool.h"

namespace tolvane {
namespace {

struct Candidate {
  std::size_t queued = 0;  // in the queue
  manifest::FileEntry entry;
  std::string local_digest;  // of the player's copy, as the scan found it
  std::string target;
  std::shared_ptr<const delta::DeltaPlan> plan = nullptr;
  std::string note = {};  // the log's line when it comes whole
  std::int64_t downloaded = 0;
};

std::vector<Candidate> CandidatesOf(const RunContext& run, const FileQueue& queue) {
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (queue.DownloadSize(i) < chunking::kSmallestDeltaDownload) continue;
    manifest::FileEntry entry = queue.Entry(i);
    std::string target = run.state.base_dir + LocalName(entry.path);
    if (!platform::IsPlainFile(target)) continue;
    candidates.push_back({.queued = i,
                          .entry = std::move(entry),
                          .local_digest = queue.LocalDigest(i),
                          .target = std::move(target)});
  }
  return candidates;
}

std::string PathText(const Candidate& candidate) { return Cp1251ToUtf8(candidate.entry.path); }

// Says in the candidate's note why it comes whole.
void Whole(Candidate& candidate, const std::string& why) {
  candidate.note = texts::LogWholeInsteadLine(PathText(candidate), why);
}

// A whole download an earlier try began goes on where it stopped: that is cheaper still.
bool HalfDownloaded(Candidate& candidate) {
  if (!ReadResumeRecord(candidate.target + std::string(kDownloadSuffix))) return false;
  Whole(candidate, texts::delta::AlreadyHalfDownloaded());
  return true;
}

// Plans a file whose copy the patch list names by a patch, or says why it comes whole; false when
// the list does not name it.
bool PlanByPatch(Candidate& candidate, const manifest::PatchList& list,
                 const std::vector<std::string>& bases) {
  const auto listed = list.patches.find({candidate.local_digest, candidate.entry.digest});
  if (listed == list.patches.end()) return false;
  if (!listed->second) {
    Whole(candidate, texts::delta::PatchNotWorthIt());
    return true;
  }
  if (HalfDownloaded(candidate)) return true;
  const std::int64_t bz2 = *candidate.entry.download_size;
  if (!chunking::PartsPay(listed->second->size, bz2)) {
    Whole(candidate, texts::delta::NotWorthIt(listed->second->size, bz2));
    return true;
  }
  candidate.plan = std::make_shared<delta::DeltaPlan>(delta::PlanPatch(*listed->second, bases));
  return true;
}

// Plans one file by its chunks, or says in its note why it comes whole.
void Plan(Candidate& candidate, const manifest::ChunkList& list,
          const std::vector<std::string>& bases, unsigned threads) {
  const auto listed = list.indexes.find(candidate.entry.digest);
  if (listed == list.indexes.end()) return;  // a file the publisher cut no parts of
  if (HalfDownloaded(candidate)) return;
  delta::IndexOutcome index = delta::FetchChunkIndex(bases, listed->second, candidate.entry.digest);
  candidate.downloaded += index.bytes;
  if (!index.index) return Whole(candidate, index.why);
  std::optional<delta::LocalChunks> local = delta::LocalChunks::Of(candidate.target, threads);
  if (!local) return Whole(candidate, texts::delta::LocalCopyUnreadable());
  auto plan = std::make_shared<delta::DeltaPlan>(
      delta::PlanDelta(std::move(*index.index), std::move(*local), index.bases, index.bytes));
  const auto parts = static_cast<std::int64_t>(plan->fetch.bytes);
  const std::int64_t bz2 = *candidate.entry.download_size;
  if (!chunking::PartsPay(parts + index.bytes, bz2))
    return Whole(candidate, texts::delta::NotWorthIt(parts, bz2));
  candidate.plan = std::move(plan);
}

void PlanAll(const std::vector<Candidate*>& candidates, const manifest::ChunkList& list,
             const std::vector<std::string>& bases) {
  const unsigned threads = PoolThreads(candidates.size());
  // The cores left over cut each copy in parts: a single large file uses them all.
  const unsigned per_copy = std::max(1u, platform::UsableCores() / threads);
  RunInParallel(candidates.size(), threads,
                [&](std::size_t i) { Plan(*candidates[i], list, bases, per_copy); });
}

// The files no patch serves, by the chunks of their indexes; `no_patches` says why the patch
// list was not used, when it was not.
void PlanByChunks(RunContext& run, const delta::ListRequest& request,
                  const std::vector<Candidate*>& candidates, const std::string& no_patches) {
  const delta::ListOutcome list = delta::FetchChunkList(request);
  run.results.bytes += list.bytes;
  if (!list.list) {
    run.results.NotePartsLine(texts::LogNoPartsLine(list.why));
    return;
  }
  if (!no_patches.empty()) run.results.NotePartsLine(texts::LogNoPatchesLine(no_patches));
  run.ShowStatus(texts::kComparingCopies);
  PlanAll(candidates, *list.list, list.bases);
}

}  // namespace

DeltaPlans PlanDeltas(RunContext& run, const FileQueue& queue) {
  DeltaPlans plans(queue.size());
  if (!run.options.delta) return plans;
  std::vector<Candidate> candidates = CandidatesOf(run, queue);
  if (candidates.empty()) return plans;
  const delta::ListRequest request{.bases = TreesOf(run.options),
                                   .revision = run.results.manifest_revision,
                                   .trusted_keys = run.options.trusted_keys,
                                   .channel = run.options.channel};
  // A copy of exactly the previous revision goes by its patch: no index, no cutting of the copy.
  const delta::PatchListOutcome patches = delta::FetchPatchList(request);
  run.results.bytes += patches.bytes;
  std::vector<Candidate*> by_chunks;
  for (Candidate& candidate : candidates) {
    if (!patches.list || !PlanByPatch(candidate, *patches.list, patches.bases)) {
      by_chunks.push_back(&candidate);
    }
  }
  if (!by_chunks.empty()) PlanByChunks(run, request, by_chunks, patches.why);
  for (Candidate& candidate : candidates) {
    run.results.bytes += candidate.downloaded;
    if (!candidate.note.empty()) run.results.NotePartsLine(std::move(candidate.note));
    plans[candidate.queued] = std::move(candidate.plan);
  }
  return plans;
}

}  // namespace tolvane
