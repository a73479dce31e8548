#pragma once
// An UpdateView that writes down every notification it carries out, as one line each
// ("SetGaugeMax 0 120"), and whether each ran on the thread that created it (the main thread).

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/update_view.h"
#include "util/cp1251.h"

namespace tolvane::testing {

class RecordingView : public UpdateView {
 public:
  // Status texts are Windows-1251 bytes; they are written down in UTF-8 to read like the source.
  void ShowStatus(const std::string& text) override { Record("ShowStatus " + Cp1251ToUtf8(text)); }
  void SetGaugeMax(std::int32_t gauge, std::int32_t maximum) override {
    Record("SetGaugeMax " + std::to_string(gauge) + " " + std::to_string(maximum));
  }
  void SetFileProgress(std::int32_t value) override {
    std::string line = "SetFileProgress " + std::to_string(value);
    // A body without end steps the gauge without end: folded, the record stays as small as the run.
    if (!every_file_step && !lines.empty() && lines.back().rfind("SetFileProgress ", 0) == 0) {
      lines.back() = std::move(line);
      if (after_each) after_each(lines.back());
      return;
    }
    Record(std::move(line));
  }
  void SetTotalProgress(std::int32_t value) override {
    Record("SetTotalProgress " + std::to_string(value));
  }
  void StoreRevision(std::int32_t revision) override {
    Record("StoreRevision " + std::to_string(revision));
  }
  void LockButtons() override { Record("LockButtons"); }
  void UnlockButtons() override { Record("UnlockButtons"); }
  // Reasons are kept apart from the notifications, in UTF-8.
  void ReportFailure(const std::string& reason) override {
    all_on_main_thread = all_on_main_thread && std::this_thread::get_id() == main_thread_;
    reasons.push_back(Cp1251ToUtf8(reason));
  }

  // The queue's count and the run's end, kept apart from the notifications like the reasons.
  void QueueReady(std::int32_t /*files*/, std::int64_t bytes) override {
    QueueProgress({.total = bytes});
  }
  void QueueProgress(const QueueCount& count) override {
    queue = count;
    queue_counts.push_back({count, lines.size()});
    if (after_count) after_count(count);
  }
  void RunEnded(const RunSummary& ended) override { summary = ended; }

  // Runs after each notification is written down; may throw, like a window refusing a value.
  std::function<void(const std::string& line)> after_each;
  // False: a step of the file gauge right after another one takes its line, so that a test that
  // measures the run's memory does not measure its own record of every chunk.
  bool every_file_step = true;

  std::vector<std::string> lines;
  std::vector<std::string> reasons;
  bool all_on_main_thread = true;
  QueueCount queue;  // as last told
  // Every count told, in order, with the number of notifications written down before it.
  struct Told {
    QueueCount count;
    std::size_t after_lines;
  };
  std::vector<Told> queue_counts;
  std::function<void(const QueueCount& count)> after_count;  // runs after each count
  std::optional<RunSummary> summary;

 private:
  void Record(std::string line) {
    all_on_main_thread = all_on_main_thread && std::this_thread::get_id() == main_thread_;
    lines.push_back(line);
    if (after_each) after_each(line);
  }

  std::thread::id main_thread_ = std::this_thread::get_id();
};

}  // namespace tolvane::testing
