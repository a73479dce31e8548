#include "run/run_context.h"

#include "texts/failure_reasons.h"

namespace tolvane {

ERunStopped::ERunStopped() : ERunFailure(reasons::Stopped()) {}

// A stop asked for is raised at every notification until the run has told it (ReportStop).
void RunContext::CheckStop() const {
  if (options.stop != nullptr && !state.stopped_by && options.stop->load()) throw ERunStopped();
}

void RunContext::Send(const std::function<void()>& call) {
  CheckStop();
  main_thread_.RunOnMainThread(call);
}

// The main thread reads the state only inside these calls, while the worker waits for them.
void RunContext::ShowStatus() {
  Send([this] { view_.ShowStatus(state.status_text); });
}

void RunContext::ShowStatus(std::string text) {
  state.status_text = std::move(text);
  ShowStatus();
}

void RunContext::SetGaugeMax() {
  Send([this] { view_.SetGaugeMax(state.gauge_selector, state.progress_value); });
}

void RunContext::SetFileProgress() {
  Send([this] { view_.SetFileProgress(state.progress_value); });
}

void RunContext::SetTotalProgress() {
  Send([this] { view_.SetTotalProgress(state.progress_value); });
}

void RunContext::StoreRevision() {
  Send([this] { view_.StoreRevision(state.at_revision); });
}

void RunContext::LockButtons() {
  Send([this] { view_.LockButtons(); });
}

void RunContext::UnlockButtons() {
  Send([this] { view_.UnlockButtons(); });
}

void RunContext::ReportFailure(const Reason& reason) {
  ++results.failed;
  if (results.failure_reasons.size() >= RunResults::kReasonsKept) {
    RunResults::Omitted& omitted = results.omitted_reasons[reason.kind];
    if (omitted.count++ == 0) omitted.example = reason;
    return;
  }
  results.failure_reasons.push_back(reason);
  const std::string text = ReasonText(reason);
  const std::string file = FileOfReason(reason);
  Send([this, &file, &text] { view_.ReportFailureOf(file, text); });
}

void RunContext::ReportStop(const Reason& reason) {
  state.stopped_by = reason.kind;
  ReportFailure(reason);
}

void RunContext::ReportOmittedFailures() {
  for (const auto& [kind, omitted] : results.omitted_reasons) {
    const Reason summary = reasons::MoreFailures(omitted.count, omitted.example);
    results.failure_reasons.push_back(summary);
    const std::string text = ReasonText(summary);
    Send([this, &text] { view_.ReportFailure(text); });
  }
  results.omitted_reasons.clear();
}

void RunResults::NoteRetry(std::string retry) {
  if (retries.size() < kRetriesKept) {
    retries.push_back(std::move(retry));
  } else {
    ++omitted_retries;
  }
}

void RunResults::NotePartsLine(std::string line) {
  if (parts_lines.size() < kPartsLinesKept) {
    parts_lines.push_back(std::move(line));
  } else {
    ++omitted_parts_lines;
  }
}

void RunContext::PassFileProgress(const std::vector<std::int32_t>& values) {
  Send([this, &values] {
    for (const std::int32_t value : values) {
      state.progress_value = value;
      view_.SetFileProgress(state.progress_value);
    }
  });
}

void RunContext::PassOn(const std::vector<LineJournal::Entry>& batch) {
  Send([this, &batch] {
    for (const LineJournal::Entry& entry : batch) {
      switch (entry.kind) {
        case LineJournal::Kind::kStatus:
          state.status_text = entry.text;
          view_.ShowStatus(state.status_text);
          break;
        case LineJournal::Kind::kGaugeMax:
          state.gauge_selector = RunState::kFileGauge;
          state.progress_value = entry.value;
          view_.SetGaugeMax(state.gauge_selector, state.progress_value);
          break;
        case LineJournal::Kind::kProgress:
          state.progress_value = entry.value;
          view_.SetFileProgress(state.progress_value);
          break;
      }
    }
  });
}

void RunContext::PassScanLines(const std::vector<ScanLine>& lines) {
  Send([this, &lines] {
    for (const ScanLine& line : lines) {
      state.progress_value = line.index;
      view_.SetTotalProgress(state.progress_value);
      if (line.status.empty()) continue;
      state.status_text = line.status;
      view_.ShowStatus(state.status_text);
    }
  });
}

void RunContext::QueueReady(std::int32_t files, std::int64_t bytes) {
  Send([this, files, bytes] { view_.QueueReady(files, bytes); });
}

void RunContext::QueueProgress(const QueueCount& count) {
  Send([this, &count] { view_.QueueProgress(count); });
}

void RunContext::RunEnded(const RunSummary& summary) {
  Send([this, &summary] { view_.RunEnded(summary); });
}

}  // namespace tolvane
