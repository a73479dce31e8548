/*
 * Runs the base SetUp first, since Path needs the root folder it makes, then starts the server on
 * "www"; TearDown undoes this in reverse.
 */
#include "support/served_sandbox.h"

#include <chrono>
#include <filesystem>

#include "platform/http.h"

namespace tolvane::testing {

void ServedSandbox::SetUp() {
  Sandbox::SetUp();
  platform::SetHttpTimeouts(LoopbackTimeouts(0));
  std::filesystem::create_directories(Path("www"));
  server_ = std::make_unique<TestServer>(Path("www"));
}

void ServedSandbox::TearDown() {
  server_.reset();
  platform::SetHttpTimeouts({});
  Sandbox::TearDown();
}

}  // namespace tolvane::testing
