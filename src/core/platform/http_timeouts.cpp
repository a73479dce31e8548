#include <atomic>

#include "platform/http.h"

namespace tolvane::platform {
namespace {

std::atomic<std::int64_t> connect_timeout_ms{HttpTimeouts{}.connect.count()};
std::atomic<std::int64_t> stall_timeout_ms{HttpTimeouts{}.stall.count()};

}  // namespace

void SetHttpTimeouts(const HttpTimeouts& timeouts) {
  connect_timeout_ms = timeouts.connect.count();
  stall_timeout_ms = timeouts.stall.count();
}

HttpTimeouts GetHttpTimeouts() {
  return {std::chrono::milliseconds(connect_timeout_ms.load()),
          std::chrono::milliseconds(stall_timeout_ms.load())};
}

}  // namespace tolvane::platform
