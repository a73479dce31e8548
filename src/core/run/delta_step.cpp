/*
 * Decides which queued files can be rebuilt from the player's present copy plus some downloaded
 * parts. PlanDeltas picks the candidates, fetches the chunk list for the run's manifest revision
 * and has PlanAll spread the planning over threads. Each worker writes only to the candidate it
 * has claimed, and the run's results are updated on the calling thread alone, so neither needs a
 * lock.
 */
#include "run/delta_step.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "delta/chunk_source.h"
#include "manifest/game_paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "run/run_downloads.h"
#include "texts/delta_texts.h"
#include "texts/status_texts.h"
#include "transfer/resume_record.h"
#include "util/cp1251.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

// Below this a .bz2 is fetched whole: an index and a range would cost about as much.
constexpr std::int64_t kSmallestDeltaDownload = 64 << 10;

// Carries one file through the planning. Both `plan` and `note` stay empty when the chunk list
// does not name its digest, so such a file comes whole without a log line.
struct Candidate {
  std::size_t queued = 0;  // in the queue
  manifest::FileEntry entry;
  std::string target;
  std::shared_ptr<const delta::DeltaPlan> plan = nullptr;
  std::string note = {};  // the log's line when it comes whole
  std::int64_t downloaded = 0;
};

std::vector<Candidate> CandidatesOf(const RunContext& run, const FileQueue& queue) {
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    // Tested before Entry(), which builds new strings, so that small files in a long queue cost
    // little.
    if (queue[i].DownloadSize() < kSmallestDeltaDownload) continue;
    manifest::FileEntry entry = queue[i].Entry();
    std::string target = run.state.base_dir + LocalName(entry.path);
    if (!platform::IsPlainFile(target)) continue;
    candidates.push_back({.queued = i, .entry = std::move(entry), .target = std::move(target)});
  }
  return candidates;
}

std::string PathText(const Candidate& candidate) { return Cp1251ToUtf8(candidate.entry.path); }

// Plans one file, or says in its note why it comes whole.
void Plan(Candidate& candidate, const manifest::ChunkList& list,
          const std::vector<std::string>& bases, unsigned threads) {
  const auto whole = [&candidate](const std::string& why) {
    candidate.note = texts::LogWholeInsteadLine(PathText(candidate), why);
  };
  const auto listed = list.indexes.find(candidate.entry.digest);
  if (listed == list.indexes.end()) return;  // a file the publisher cut no parts of
  // A whole download an earlier try began goes on where it stopped: that is cheaper still.
  if (ReadResumeRecord(candidate.target + std::string(kDownloadSuffix))) {
    return whole(texts::delta::AlreadyHalfDownloaded());
  }
  delta::IndexOutcome index = delta::FetchChunkIndex(bases, listed->second, candidate.entry.digest);
  // Added before the outcome is looked at, so that a failed index fetch still counts in the run's
  // bytes.
  candidate.downloaded += index.bytes;
  if (!index.index) return whole(index.why);
  std::optional<delta::LocalChunks> local = delta::LocalChunks::Of(candidate.target, threads);
  if (!local) return whole(texts::delta::LocalCopyUnreadable());
  auto plan = std::make_shared<delta::DeltaPlan>(
      delta::PlanDelta(std::move(*index.index), std::move(*local), index.bases, index.bytes));
  const auto parts = static_cast<std::int64_t>(plan->fetch.bytes);
  // Has a value here, because QueuedEntry::Entry fills it in.
  const std::int64_t bz2 = *candidate.entry.download_size;
  // The index already fetched counts with the parts. For a .bz2 of 1,000,000 bytes, 450,000 of
  // parts and 50,000 of index just pass; one byte more and the file comes whole.
  if (parts + index.bytes > bz2 / 2) return whole(texts::delta::NotWorthIt(parts, bz2));
  candidate.plan = std::move(plan);
}

void PlanAll(std::vector<Candidate>& candidates, const manifest::ChunkList& list,
             const std::vector<std::string>& bases) {
  std::atomic<std::size_t> next{0};
  const unsigned cores = platform::UsableCores();
  // At least 1, since PlanDeltas returns early without candidates; the division below relies on
  // it. With 8 cores and 3 candidates, three threads cut their copies on 2 cores each.
  const auto threads = std::min<std::size_t>(cores, candidates.size());
  // The cores left over cut each copy in parts: a single large file uses them all.
  const auto per_copy = static_cast<unsigned>(cores / threads);
  const auto work = [&] {
    // The atomic counter gives each index to one worker, which takes another as soon as it is
    // done, so a slow file holds up no fixed share.
    for (std::size_t i; (i = next++) < candidates.size();) {
      Plan(candidates[i], list, bases, per_copy);
    }
  };
  // Declared last, so its destructor joins the threads while the locals they refer to still exist.
  // The loop starts at 1 because the calling thread works too.
  std::vector<std::jthread> workers;
  for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
}

}  // namespace

DeltaPlans PlanDeltas(RunContext& run, const FileQueue& queue) {
  // Sized before any early return, so that the result has a null slot for every queued file.
  DeltaPlans plans(queue.size());
  if (!run.options.delta) return plans;
  std::vector<Candidate> candidates = CandidatesOf(run, queue);
  if (candidates.empty()) return plans;
  const delta::ListOutcome list = delta::FetchChunkList({.bases = TreesOf(run.options),
                                                         .revision = run.results.manifest_revision,
                                                         .trusted_keys = run.options.trusted_keys,
                                                         .channel = run.options.channel});
  run.results.bytes += list.bytes;
  if (!list.list) {
    run.results.NotePartsLine(texts::LogNoPartsLine(list.why));
    return plans;
  }
  run.ShowStatus(texts::kComparingCopies);
  PlanAll(candidates, *list.list, list.bases);
  for (Candidate& candidate : candidates) {
    run.results.bytes += candidate.downloaded;
    if (!candidate.note.empty()) run.results.NotePartsLine(std::move(candidate.note));
    // The saved queue position is needed because skipped files make the candidates' own indexes
    // differ from the queue's.
    plans[candidate.queued] = std::move(candidate.plan);
  }
  return plans;
}

}  // namespace tolvane
