#pragma once
// A loopback TCP proxy in front of a server that drops each connection once it has passed a set
// number of bytes of the answer's body, as a home line that drops does. It counts the body bytes
// it passed over all connections, so a test can tell how much of a file was fetched twice. POSIX.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testing {

class CuttingProxy {
 public:
  // `cut_after`: body bytes each connection passes before it is dropped; -1: none is dropped.
  CuttingProxy(int upstream_port, std::int64_t cut_after);
  ~CuttingProxy();
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // For the connections made from now on.
  void CutAfter(std::int64_t bytes) { cut_after_ = bytes; }
  std::int64_t BodyBytes() const { return body_bytes_; }
  int Connections() const { return connections_; }
  // The body bytes each connection passed, in the order they were accepted.
  std::vector<std::int64_t> BodyBytesPerConnection() const;

 private:
  void Accept();
  void Relay(int client, std::size_t index);

  int upstream_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::int64_t> cut_after_;
  std::atomic<std::int64_t> body_bytes_{0};
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::vector<std::int64_t> per_connection_;
};

}  // namespace tolvane::testing
