/*
 * Keeps the process-wide HTTP limits in one atomic per setting, starting from the defaults of
 * HttpTimeouts, with durations held as plain millisecond counts. The setter spreads a struct over
 * the atomics and the getter builds a new struct from them, so neither needs a lock.
 */
#include <atomic>

#include "platform/http.h"

namespace tolvane::platform {
namespace {

std::atomic<std::int64_t> connect_timeout_ms{HttpTimeouts{}.connect.count()};
std::atomic<std::int64_t> stall_timeout_ms{HttpTimeouts{}.stall.count()};
std::atomic<std::int64_t> floor_bytes_per_second{HttpTimeouts{}.floor_bytes_per_second};
std::atomic<std::int64_t> floor_window_ms{HttpTimeouts{}.floor_window.count()};
std::atomic<int> retries{HttpTimeouts{}.retries};
std::atomic<std::int64_t> retry_wait_ms{HttpTimeouts{}.retry_wait.count()};

}  // namespace

// The six stores are separate steps. A response takes its copy when it is constructed, so a change
// reaches only later requests.
void SetHttpTimeouts(const HttpTimeouts& timeouts) {
  connect_timeout_ms = timeouts.connect.count();
  stall_timeout_ms = timeouts.stall.count();
  floor_bytes_per_second = timeouts.floor_bytes_per_second;
  floor_window_ms = timeouts.floor_window.count();
  retries = timeouts.retries;
  retry_wait_ms = timeouts.retry_wait.count();
}

HttpTimeouts GetHttpTimeouts() {
  // The values are matched by position, so their order must stay that of the fields in
  // HttpTimeouts.
  return {std::chrono::milliseconds(connect_timeout_ms.load()),
          std::chrono::milliseconds(stall_timeout_ms.load()),
          floor_bytes_per_second.load(),
          std::chrono::milliseconds(floor_window_ms.load()),
          retries.load(),
          std::chrono::milliseconds(retry_wait_ms.load())};
}

}  // namespace tolvane::platform
