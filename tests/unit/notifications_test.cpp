#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/worker_harness.h"
#include "util/cp1251.h"
#include "util/errors.h"

namespace tolvane {
namespace {

using testing::ErrorText;
using testing::RecordingView;
using testing::RunOnWorker;
using testing::ScriptedWorker;
using Lines = std::vector<std::string>;

TEST(Notifications, RunOnTheMainThreadInTheOrderSentWithTheFieldsOfTheMoment) {
  RecordingView view;
  RunOnWorker(view, [](ScriptedWorker& worker) {
    worker.LockButtons();
    worker.state.status_text = Utf8ToCp1251("Проверяю файлы...");
    worker.ShowStatus();
    worker.ShowStatus();  // sent again without a change: shown again
    worker.state.gauge_selector = 1;
    worker.state.progress_value = 7;
    worker.SetGaugeMax();
    worker.state.gauge_selector = 2;
    worker.SetGaugeMax();
    worker.state.progress_value = 3;
    worker.SetTotalProgress();
    worker.SetFileProgress();
    worker.state.at_revision = 12;
    worker.StoreRevision();
    worker.state.status_text = "";
    worker.ShowStatus();
    worker.UnlockButtons();
  });
  EXPECT_EQ(view.lines,
            (Lines{"LockButtons", "ShowStatus Проверяю файлы...", "ShowStatus Проверяю файлы...",
                   "SetGaugeMax 1 7", "SetGaugeMax 2 7", "SetTotalProgress 3", "SetFileProgress 3",
                   "StoreRevision 12", "ShowStatus ", "UnlockButtons"}));
  EXPECT_TRUE(view.all_on_main_thread);
}

TEST(Notifications, TheWorkerWaitsUntilTheMainThreadHasCarriedItOut) {
  RecordingView view;
  std::atomic<int> carried_out{0};
  view.after_each = [&](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    carried_out += 1;
  };
  std::vector<int> seen_by_worker;
  RunOnWorker(view, [&](ScriptedWorker& worker) {
    for (int i = 0; i < 3; ++i) {
      worker.ShowStatus();
      seen_by_worker.push_back(carried_out.load());
    }
  });
  EXPECT_EQ(seen_by_worker, (std::vector<int>{1, 2, 3}));
}

TEST(Notifications, AnErrorOnTheMainThreadIsRaisedAtTheSendingStep) {
  RecordingView view;
  view.after_each = [](const std::string& line) {
    if (line == "SetGaugeMax 0 -1") throw Exception("Value must be between 0 and 2147483647");
  };
  std::string caught;
  const std::exception_ptr escaped = RunOnWorker(view, [&](ScriptedWorker& worker) {
    worker.state.progress_value = -1;
    try {
      worker.SetGaugeMax();
    } catch (const Exception& error) {
      caught = error.what();
    }
    worker.UnlockButtons();  // the hand-off still works after an error
  });
  EXPECT_EQ(caught, "Value must be between 0 and 2147483647");
  EXPECT_EQ(ErrorText(escaped), "");
  EXPECT_EQ(view.lines, (Lines{"SetGaugeMax 0 -1", "UnlockButtons"}));
}

TEST(WorkerLifetime, AnErrorThatEscapesTheRunEndsItQuietlyAndTheWorkerFreesItself) {
  RecordingView view;
  PlainMainLoop loop;
  std::weak_ptr<ScriptedWorker> watch;
  bool ran = false;
  {
    auto worker = std::make_shared<ScriptedWorker>(loop, view, [&](ScriptedWorker& self) {
      ran = true;
      self.LockButtons();
      throw Exception("Обновление не удалось!");
    });
    worker->OnEnded([&loop] { loop.Quit(); });
    watch = worker;
    EXPECT_FALSE(ran);  // created suspended
    worker->Start();
  }
  loop.Run();
  EXPECT_TRUE(ran);
  EXPECT_EQ(view.lines, (Lines{"LockButtons"}));
  for (int i = 0; i < 500 && !watch.expired(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(watch.expired());
}

TEST(PlainMainLoop, CallsFromSeveralThreadsAllRunOnTheMainThreadOneAtATime) {
  PlainMainLoop loop;
  const auto main_id = std::this_thread::get_id();
  int count = 0;  // touched only on the main thread, so no lock
  bool all_on_main = true;
  std::atomic<int> finished{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        loop.RunOnMainThread([&] {
          all_on_main = all_on_main && std::this_thread::get_id() == main_id;
          count += 1;
        });
      }
      if (++finished == 3) loop.Quit();
    });
  }
  loop.Run();
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(count, 6000);
  EXPECT_TRUE(all_on_main);
}

}  // namespace
}  // namespace tolvane
