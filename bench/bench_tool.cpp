// Whole-operation measurements for scripts/bench.sh, one operation per run:
//   tolvane-bench md5 FILE            digest of a file, as the update run takes it
//   tolvane-bench extract SRC DST     extraction of a .bz2 on a worker, with its notifications
//   tolvane-bench fetch URL DST [KIB] the worker's download, a gauge step per 1 KiB chunk handed
//                                     to the main thread in batches; KIB: under a speed cap of KIB
//                                     KiB/s
//   tolvane-bench scan MANIFEST        the start-up scan of the manifest's files_critical, in the
//                                     manifest's folder; prints the lines queued and bytes read
//   tolvane-bench roundtrip COUNT [GAP_US]
//                                     median of COUNT notification round trips, in microseconds,
//                                     sent back to back or GAP_US apart (the main side then sleeps)
//   tolvane-bench free-port           a loopback TCP port free now, for a benchmark's server
//   tolvane-bench line PORT RTT_MS [KIB]
//                                     a line to the loopback server at PORT with a round trip of
//                                     RTT_MS and, with KIB, KIB KiB/s each way per connection;
//                                     prints its own port, relays until it is ended
// The others print their result and the process's peak resident memory.

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "digest/md5.h"
#include "manifest/manifest_reader.h"
#include "run/run_downloads.h"
#include "run/scan_step.h"
#include "support/latency_line.h"
#include "transfer/download_pace.h"
#include "worker/plain_main_loop.h"
#include "worker/worker_thread.h"

namespace {

class SilentView : public tolvane::UpdateView {
 public:
  void ShowStatus(const std::string&) override {}
  void SetGaugeMax(std::int32_t, std::int32_t) override {}
  void SetFileProgress(std::int32_t) override {}
  void SetTotalProgress(std::int32_t) override {}
  void StoreRevision(std::int32_t) override {}
  void LockButtons() override {}
  void UnlockButtons() override {}
  void ReportFailure(const std::string&) override {}
};

class BenchWorker : public tolvane::WorkerThread, public tolvane::RunContext {
 public:
  using Job = std::function<void(BenchWorker&)>;
  BenchWorker(tolvane::MainThread& main_thread, tolvane::UpdateView& view, Job job)
      : RunContext(main_thread, view), job_(std::move(job)) {}

 protected:
  void Execute() override { job_(*this); }

 private:
  Job job_;
};

void RunOnWorker(const BenchWorker::Job& job) {
  SilentView view;
  tolvane::PlainMainLoop loop;
  auto worker = std::make_shared<BenchWorker>(loop, view, job);
  worker->OnEnded([&loop] { loop.Quit(); });
  worker->Start();
  const std::weak_ptr<tolvane::WorkerThread> running = worker;
  worker.reset();
  loop.Run();
  tolvane::WorkerThread::AwaitGone(running);
}

// Bytes this process has read through system calls so far.
long long ReadBytes() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  char key[32];
  long long value = -1;
  while (std::fscanf(io, "%31s %lld", key, &value) == 2 && std::string(key) != "rchar:") {
  }
  std::fclose(io);
  return value;
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A port the system gives a socket bound to 127.0.0.1 with port 0; 0 when it gives none.
int FreeLoopbackPort() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = listener >= 0 &&
                     bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (listener >= 0) close(listener);
  return bound ? ntohs(address.sin_port) : 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tolvane-bench md5 FILE | extract SRC DST [JOBS] | fetch URL DST [KIB] | "
               "scan MANIFEST | roundtrip COUNT [GAP_US] | free-port | line PORT RTT_MS [KIB]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "free-port") {
    const int port = FreeLoopbackPort();
    if (port == 0) return 1;
    std::printf("%d\n", port);
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "line" && (argc == 4 || argc == 5)) {
    const tolvane::testing::LatencyLine line(
        std::atoi(argv[2]), std::chrono::milliseconds(std::atoi(argv[3])),
        argc == 5 ? std::int64_t{std::atoi(argv[4])} * 1024 : 0);
    std::printf("%d\n", line.Port());
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (command == "md5") {
    std::printf("%s\n", tolvane::DigestToHex(tolvane::FileMD5(argv[2])).c_str());
  } else if (command == "extract" && (argc == 4 || argc == 5)) {
    bool ok = true;
    RunOnWorker([&](BenchWorker& worker) {
      try {
        if (argc == 5) worker.options.jobs = std::atoi(argv[4]);
        tolvane::ExtractBz2File(worker, argv[2], argv[3]);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        ok = false;
      }
    });
    if (!ok) return 1;
  } else if (command == "fetch" && (argc == 4 || argc == 5)) {
    if (argc == 5) tolvane::DownloadPace::Shared().SetBytesPerSecond(std::atoll(argv[4]) * 1024);
    bool ok = false;
    RunOnWorker(
        [&](BenchWorker& worker) { ok = tolvane::FetchToFile(worker, argv[2], argv[3]).stored; });
    if (!ok) return 1;
  } else if (command == "scan") {
    const std::filesystem::path manifest = std::filesystem::absolute(argv[2]);
    std::size_t queued = 0;
    RunOnWorker([&](BenchWorker& worker) {
      worker.state.base_dir = manifest.parent_path().string() + "/";
      tolvane::ManifestReader list(manifest.string());
      tolvane::FileQueue queue(list);
      tolvane::ListedDownloads listed(list);
      CheckFileList(worker, list, "files_critical", queue, listed);
      queued = queue.size();
    });
    std::printf("queued: %zu\nbytes_read: %lld\n", queued, ReadBytes());
  } else if (command == "roundtrip") {
    const int count = std::atoi(argv[2]);
    const auto gap = std::chrono::microseconds(argc > 3 ? std::atoi(argv[3]) : 0);
    std::vector<double> micros(static_cast<std::size_t>(count));
    RunOnWorker([&](BenchWorker& worker) {
      for (double& sample : micros) {
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
        const auto start = std::chrono::steady_clock::now();
        worker.SetFileProgress();
        sample = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count();
      }
    });
    std::nth_element(micros.begin(), micros.begin() + count / 2, micros.end());
    std::printf("%.2f\n", micros[static_cast<std::size_t>(count / 2)]);
  } else {
    return Usage();
  }
  std::fprintf(stderr, "peak_rss_kib: %ld\n", PeakKiB());
  return 0;
}
