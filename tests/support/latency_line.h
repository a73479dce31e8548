#pragma once
// A player's line on loopback: a TCP relay to a local server that delays every byte by half a
// round trip each way and holds each connection to a rate, so that what requests, handshakes and
// connections cost on a real line is measured instead of hidden by loopback's microseconds. It
// counts the connections it relays and the most that were open at once. POSIX.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testing {

class LatencyLine {
 public:
  // `round_trip`: the delay a request and its answer's first byte take together;
  // `bytes_per_second`: each connection's rate each way (0: none).
  LatencyLine(int upstream_port, std::chrono::milliseconds round_trip,
              std::int64_t bytes_per_second);
  ~LatencyLine();
  LatencyLine(const LatencyLine&) = delete;
  LatencyLine& operator=(const LatencyLine&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const;
  int Connections() const { return connections_; }
  int MostAtOnce() const { return most_at_once_; }

 private:
  void Accept();
  void Relay(int client);
  void Carry(int from, int to);

  const int upstream_port_;
  const std::chrono::microseconds one_way_;
  const std::int64_t bytes_per_second_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> open_{0};
  std::atomic<int> most_at_once_{0};
  std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace tolvane::testing
