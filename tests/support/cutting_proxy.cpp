/*
 * Relays TCP connections from a loopback port to an upstream server, counting the answer's body
 * bytes and dropping a connection at its cut. One thread accepts, and each connection gets its own
 * relay thread and a slot in the per-connection counts, which the mutex guards. The loops poll
 * with a short timeout so that they notice the stop flag set on destruction.
 */
#include "support/cutting_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string_view>

#include "support/loopback_socket.h"

namespace tolvane::testing {
namespace {

// No connection is relayed for longer than this, whatever its peers do.
constexpr auto kLongestConnection = std::chrono::minutes(5);
constexpr int kPollMilliseconds = 100;

}  // namespace

CuttingProxy::CuttingProxy(int upstream_port, std::int64_t cut_after)
    : upstream_port_(upstream_port), cut_after_(cut_after) {
  listener_ = ListenOnLoopback(64, port_);
  // Started last, since the thread uses the listener at once.
  acceptor_ = std::thread([this] { Accept(); });
}

CuttingProxy::~CuttingProxy() {
  stopping_ = true;
  // Once the acceptor has ended, no relay can be added, so the loop below may walk the vector
  // without the lock.
  acceptor_.join();
  for (std::thread& relay : relays_) relay.join();
  ::close(listener_);
}

void CuttingProxy::Accept() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t index = per_connection_.size();
    per_connection_.push_back(0);
    // The relay gets an index, not a reference: a later push_back may move the counts.
    relays_.emplace_back([this, client, index] { Relay(client, index); });
  }
}

// One connection: the request goes up as it is; the answer comes down with its header block
// whole and its body up to the cut.
std::vector<std::int64_t> CuttingProxy::BodyBytesPerConnection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return per_connection_;
}

void CuttingProxy::Relay(int client_descriptor, std::size_t index) {
  const Socket client(client_descriptor);
  const Socket upstream(ConnectToLoopback(upstream_port_));
  if (upstream.get() < 0) return;
  // Read once, so a later CutAfter leaves this relay's limit alone and `body` can never pass it.
  const std::int64_t cut_after = cut_after_;
  std::int64_t body = 0;
  bool in_body = false;
  std::string header_tail;  // the last bytes of the header block seen, to find its end
  const auto until = std::chrono::steady_clock::now() + kLongestConnection;
  std::array<char, 65536> buffer;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::array<pollfd, 2> waiting{{{client.get(), POLLIN, 0}, {upstream.get(), POLLIN, 0}}};
    if (::poll(waiting.data(), waiting.size(), kPollMilliseconds) <= 0) continue;
    if (waiting[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = ::recv(client.get(), buffer.data(), buffer.size(), 0);
      if (got <= 0 || !SendAll(upstream.get(), buffer.data(), static_cast<std::size_t>(got))) {
        return;
      }
    }
    if (!(waiting[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t got = ::recv(upstream.get(), buffer.data(), buffer.size(), 0);
    if (got <= 0) return;
    std::size_t start = 0;
    const auto size = static_cast<std::size_t>(got);
    if (!in_body) {
      header_tail.append(buffer.data(), size);
      const std::size_t end = header_tail.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (!SendAll(client.get(), buffer.data(), size)) return;
        // The blank line may be split between pieces, so up to three bytes are kept. With "\r\n\r"
        // kept and a piece of 101 bytes, `end` is 0 and `start` is 101 - (104 - 4) = 1.
        header_tail.erase(0, header_tail.size() > 3 ? header_tail.size() - 3 : 0);
        continue;
      }
      // Never reset: whatever follows on this connection counts as body.
      in_body = true;
      // Where the body begins within this piece.
      start = size - (header_tail.size() - (end + 4));
    }
    std::size_t pass = size - start;
    if (cut_after >= 0) {
      pass = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(pass), cut_after - body));
    }
    // Counted before sending, so a client that holds the bytes finds them in the totals.
    body += static_cast<std::int64_t>(pass);
    body_bytes_ += static_cast<std::int64_t>(pass);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      per_connection_[index] = body;
    }
    if (!SendAll(client.get(), buffer.data(), start + pass)) return;
    if (cut_after >= 0 && body >= cut_after) return;  // the line drops
  }
}

}  // namespace tolvane::testing
