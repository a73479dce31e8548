#pragma once
// A loopback HTTP proxy that refuses the credentials of every request with 407, as a proxy does
// to a player whose proxy password is wrong: a plain request it would forward ("GET http://...")
// and a tunnel an https request asks for ("CONNECT host:port") alike. It keeps each request's
// head, so a test can tell what reached it and how often. POSIX.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testing {

class RefusingProxy {
 public:
  RefusingProxy();
  ~RefusingProxy();
  RefusingProxy(const RefusingProxy&) = delete;
  RefusingProxy& operator=(const RefusingProxy&) = delete;

  // The proxy's address with a user name and password in it, as http_proxy names one.
  std::string Url() const { return "http://player:wrong@127.0.0.1:" + std::to_string(port_); }
  // The head of every request it refused, in order.
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  void Refuse(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread server_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Points the process's http_proxy and https_proxy at `proxy_url` and clears what would let a
// request pass it by, for the scope's life; the earlier values come back after it.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& proxy_url);
  ~ProxyEnvironment();
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  struct Saved {
    std::string name;
    bool was_set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

}  // namespace tolvane::testing
