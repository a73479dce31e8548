#pragma once
// A sandbox with nginx serving its folder www/ (the published tree, as operators serve it), and
// the steps the tests against it share: a client published there, and an update of game/ from it
// through whatever line the test puts between them. POSIX.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "publish/tree/publisher.h"
#include "run/update_run.h"
#include "support/nginx_server.h"
#include "support/sandbox.h"
#include "support/served_sandbox.h"
#include "support/worker_harness.h"

namespace tolvane::testing {

class NginxSandbox : public Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    platform::SetHttpTimeouts(LoopbackTimeouts(0, std::chrono::milliseconds(2000)));
    ASSERT_FALSE(NginxServer::Program().empty())
        << "nginx is needed here; scripts/deps.sh installs it";
    std::filesystem::create_directories(Path("www"));
    nginx_ = std::make_unique<NginxServer>(Path("www"), Path("nginx"));
    ASSERT_TRUE(nginx_->Running()) << ReadFile("nginx/error.log");
  }
  void TearDown() override {
    nginx_.reset();
    platform::SetHttpTimeouts({});
    Sandbox::TearDown();
  }

  // `files` (path under the client, content) published into www/ as `revision`.
  void PublishClient(const std::map<std::string, std::string>& files, std::int32_t revision) {
    for (const auto& [name, content] : files) WriteFile("client/" + name, content);
    publish::PublishOptions options;
    options.client = Path("client");
    options.out = Path("www");
    options.revision = revision;
    publish::BuildTree(options);
  }

  // An update run of game/ from the tree at `url` with `jobs` (0: one per core): no error and no
  // reason, and every file of `files` in place.
  void UpdateGameFrom(const std::string& url, const std::map<std::string, std::string>& files,
                      int jobs = 0) {
    std::filesystem::create_directories(Path("game"));
    std::filesystem::current_path(Path("game"));
    RecordingView view;
    const std::exception_ptr error = RunOnWorker(view, [&](ScriptedWorker& worker) {
      worker.options.updates_url = url;
      worker.options.hosts_folder = Path("etc").string();
      worker.options.jobs = jobs;
      RunUpdate(worker);
    });
    std::filesystem::current_path(Root());
    EXPECT_EQ(ErrorText(error), "");
    EXPECT_TRUE(view.reasons.empty()) << view.reasons[0];
    for (const auto& [name, content] : files) {
      EXPECT_TRUE(ReadFile("game/" + name) == content) << name;
    }
  }

  // nginx's access log once `ready` says it holds what the test waits for, or after a bound no
  // run comes near. nginx writes a request's line once it has finished the request, which may be a
  // moment after the client read its last byte.
  std::vector<std::string> AccessLogWhen(
      const std::function<bool(const std::vector<std::string>&)>& ready) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> log = nginx_->AccessLog();
    while (!ready(log) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = nginx_->AccessLog();
    }
    return log;
  }

  std::unique_ptr<NginxServer> nginx_;
};

}  // namespace tolvane::testing
