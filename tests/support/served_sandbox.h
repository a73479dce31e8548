#pragma once
// A sandbox whose "www" folder a test server serves, with transfer time-outs short enough for the
// tests' stalled, slow and silent servers (1 s without a byte, 2 s below 1 KiB/s), and one try per
// download (the retries' own tests set theirs). The server stops and the time-outs are put back
// before the folder goes; a fixture that holds what talks to the server releases that first.

#include <chrono>
#include <memory>

#include "platform/http.h"
#include "support/sandbox.h"
#include "support/test_server.h"

namespace tolvane::testing {

// Transfer time-outs short enough for a loopback server that stalls or drips, `retries` more
// tries after a failure that may pass, 10 ms apart to begin with.
inline platform::HttpTimeouts LoopbackTimeouts(
    int retries, std::chrono::milliseconds stall = std::chrono::milliseconds(1000)) {
  return {.connect = std::chrono::milliseconds(2000),
          .stall = stall,
          .floor_window = std::chrono::milliseconds(2000),
          .retries = retries,
          .retry_wait = std::chrono::milliseconds(10)};
}

class ServedSandbox : public Sandbox {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<TestServer> server_;
};

}  // namespace tolvane::testing
