#include "run/parts_file.h"

#include <chrono>
#include <optional>
#include <string>

#include "delta/assembly.h"
#include "digest/md5.h"
#include "platform/files.h"
#include "run/gauge_scale.h"
#include "texts/delta_texts.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "transfer/resume_record.h"
#include "transfer/transfers.h"
#include "util/cp1251.h"
#include "util/local_path.h"
#include "util/stream.h"

namespace tolvane {
namespace {

std::string PathText(const FileWork& work) { return Cp1251ToUtf8(work.file.path); }

void GiveUp(FileWork& work, const std::string& why) {
  work.parts_note = texts::LogWholeInsteadLine(PathText(work), why);
  RemovePartialDownload(work.file.Download());
}

// The parts fetched did not make the file: what was made goes, and the .bz2 is fetched next.
void Unusable(FileWork& work, const std::string& why) {
  platform::RemoveFile(work.file.Fresh());
  GiveUp(work, why);
  work.route.at = InstallRoute::At::kPartsUnusable;
}

// Fetches one range of a pack to `write_at` of the download file; the failure's words when it
// did not come.
std::optional<std::string> FetchRange(FileWork& work, const chunking::PackRange& range,
                                      std::int64_t write_at, std::int64_t& received,
                                      const GaugeScale& scale,
                                      const std::function<void(std::int64_t)>& wrote) {
  const QueuedFile& file = work.file;
  const std::vector<std::string>& urls = file.delta->pack_urls[range.pack];
  const std::int64_t before = received;
  const FetchResult result = FetchFileWithRetries(
      {.url = urls.front(),
       .local_path = file.Download(),
       .mirrors = std::vector<std::string>(urls.begin() + 1, urls.end()),
       .disk = file.disk,
       .servers = file.servers,
       .range = FetchRequest::Range{.offset = static_cast<std::int64_t>(range.offset),
                                    .length = static_cast<std::int64_t>(range.length),
                                    .write_at = write_at},
       .cancel = &work.stop},
      {.begun = [&](std::int64_t) { received = before; },
       .after_chunk = [&](std::int32_t count) { work.Stored(count, received, scale, wrote); }},
      work.RetryHook());
  work.CheckStop();  // a range cut by the stop is no failure of the parts
  if (result.end == FetchResult::End::kComplete && result.status < 300) return std::nullopt;
  return WithoutCredentials(result.url) + ": " + Cp1251ToUtf8(FetchFailureText(result));
}

}  // namespace

void FetchParts(FileWork& work, const std::function<void(std::int64_t)>& wrote) {
  const delta::DeltaPlan& plan = *work.file.delta;
  const auto total = static_cast<std::int64_t>(plan.fetch.bytes);
  const GaugeScale scale(total);
  work.journal.Status(texts::kDownloading + work.file.path);
  work.journal.GaugeMax(scale(total));
  work.share.Begin(total);
  // A leftover under the download's name, with a record of a whole download, is no part.
  RemovePartialDownload(work.file.Download());
  work.made.download = true;
  std::int64_t written = 0;
  std::int64_t received = 0;
  for (const chunking::PackRange& range : plan.fetch.ranges) {
    try {
      if (auto failed = FetchRange(work, range, written, received, scale, wrote)) {
        GiveUp(work, texts::delta::PartsNotFetched(*failed));
        work.route = {.way = InstallRoute::Way::kWholeForPartsNotFetched};
        return;
      }
    } catch (const EStreamError& error) {
      GiveUp(work, texts::delta::PartsNotFetched(error.what()));
      work.route = {.way = InstallRoute::Way::kWholeForPartsNotFetched};
      return;
    }
    written += static_cast<std::int64_t>(range.length);
  }
  work.journal.Progress(0);
  work.route.at = InstallRoute::At::kFetched;
}

void AssembleParts(FileWork& work, const std::function<void(std::int64_t)>& wrote) {
  const QueuedFile& file = work.file;
  const delta::DeltaPlan& plan = *file.delta;
  DiskBudget* const disk = file.disk;
  work.journal.Status(texts::kExtracting + file.path);
  const auto size = static_cast<std::int64_t>(plan.file_size);
  const GaugeScale scale(size);
  work.journal.GaugeMax(scale(size));
  // The whole size is promised before the first byte: files made at once on other threads each
  // saw the same free space, and only the one budget knows what they will still write.
  std::optional<DiskBudget::Hold> room =
      disk ? disk->Take(FolderOf(file.target), plan.file_size) : std::nullopt;
  if (disk && !room) {
    work.route.at = InstallRoute::At::kEnded;
    RemovePartialDownload(file.Download());
    work.prepared = {PreparedFile::Outcome::kFailed,
                     reasons::DiskReserveReached(file.path, disk->Floor())};
    return;
  }
  work.made.fresh = true;
  MD5Digest digest{};
  try {
    std::uint64_t last = 0;
    const delta::AssemblyHooks hooks{.progress = [&](std::uint64_t written) {
      work.CheckStop();
      wrote(static_cast<std::int64_t>(written - last));
      if (room) room->Written(written - last);
      last = written;
      work.journal.Progress(scale(static_cast<std::int64_t>(written)));
    }};
    const auto assemble =
        plan.way == delta::DeltaPlan::Way::kPatch ? delta::AssemblePatched : delta::AssembleFile;
    digest = assemble(plan, file.Download(), file.target, file.Fresh(), hooks);
  } catch (const delta::EPartsUnusable& error) {
    return Unusable(work, texts::delta::PartsDoNotCheck(error.what()));
  } catch (const EStreamError& error) {
    return Unusable(work, texts::delta::PartsDoNotCheck(error.what()));
  } catch (const std::exception& error) {
    // Whatever else ends the make short of the file leaves the .bz2 to fetch, as a fault of the
    // parts would.
    return Unusable(work, texts::delta::PartsDoNotCheck(error.what()));
  }
  if (DigestToHex(digest) != file.digest) {
    return Unusable(work, texts::delta::PartsDoNotCheck("MD5 " + DigestToHex(digest)));
  }
  RemovePartialDownload(file.Download());
  work.parts_note =
      texts::LogByPartsLine(PathText(work), work.downloaded + plan.index_bytes, file.size);
  work.route.at = InstallRoute::At::kEnded;
  work.prepared = {PreparedFile::Outcome::kReady, {}};
}

}  // namespace tolvane
