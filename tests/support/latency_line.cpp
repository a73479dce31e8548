#include "support/latency_line.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>

#include "support/loopback_socket.h"

namespace tolvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMilliseconds = 100;

// Bytes read off one side, due on the other at `due`.
struct InFlight {
  Clock::time_point due;
  std::string bytes;
};

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 0, kPollMilliseconds));
}

}  // namespace

LatencyLine::LatencyLine(int upstream_port, std::chrono::milliseconds round_trip,
                         std::int64_t bytes_per_second)
    : upstream_port_(upstream_port),
      one_way_(std::chrono::duration_cast<std::chrono::microseconds>(round_trip) / 2),
      bytes_per_second_(bytes_per_second) {
  listener_ = ListenOnLoopback(128, port_);
  acceptor_ = std::thread([this] { Accept(); });
}

LatencyLine::~LatencyLine() {
  stopping_ = true;
  acceptor_.join();
  for (std::thread& relay : relays_) relay.join();
  ::close(listener_);
}

std::string LatencyLine::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LatencyLine::Accept() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

// A connection's handshake crosses the line once before the upstream one is made: the client's
// connect costs it a round trip, as on a real line.
void LatencyLine::Relay(int client_descriptor) {
  const Socket client(client_descriptor);
  std::this_thread::sleep_for(2 * one_way_);
  const Socket upstream(ConnectToLoopback(upstream_port_));
  if (upstream.get() < 0) return;
  const int one = 1;
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(upstream.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const int open = ++open_;
  for (int most = most_at_once_; open > most && !most_at_once_.compare_exchange_weak(most, open);) {
  }
  std::thread down([this, &upstream, &client] { Carry(upstream.get(), client.get()); });
  Carry(client.get(), upstream.get());
  down.join();
  --open_;
}

// One way of a connection: what `from` sends reaches `to` a half round trip later, no faster than
// the rate; `from`'s end is passed on once all before it is.
void LatencyLine::Carry(int from, int to) {
  std::deque<InFlight> line;
  Clock::time_point free_at = Clock::now();  // when the rate lets the next bytes go
  bool ended = false;
  std::array<char, 16384> buffer;
  while (!stopping_ && !(ended && line.empty())) {
    const int wait = line.empty() ? kPollMilliseconds : MillisecondsUntil(line.front().due);
    pollfd waiting{from, static_cast<short>(ended ? 0 : POLLIN), 0};
    if (::poll(&waiting, 1, wait) > 0 && (waiting.revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t got = ::recv(from, buffer.data(), buffer.size(), 0);
      if (got <= 0) {
        ended = true;
      } else {
        line.push_back({Clock::now() + one_way_, std::string(buffer.data(), got)});
      }
    }
    while (!line.empty() && line.front().due <= Clock::now()) {
      const std::string& bytes = line.front().bytes;
      if (bytes_per_second_ > 0) {
        free_at = std::max(free_at, Clock::now()) +
                  std::chrono::microseconds(static_cast<std::int64_t>(bytes.size()) * 1000000 /
                                            bytes_per_second_);
      }
      if (!SendAll(to, bytes.data(), bytes.size())) return;
      line.pop_front();
      if (free_at > Clock::now()) std::this_thread::sleep_until(free_at);
    }
  }
  ::shutdown(to, SHUT_WR);
}

}  // namespace tolvane::testing
