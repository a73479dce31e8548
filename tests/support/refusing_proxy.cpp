#include "support/refusing_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "support/loopback_socket.h"

namespace tolvane::testing {
namespace {

constexpr int kPollMilliseconds = 100;
// A client that sends no whole head in this time is dropped.
constexpr auto kLongestHead = std::chrono::seconds(30);
constexpr std::size_t kLongestHeadBytes = 64 * 1024;

constexpr std::string_view kRefusal =
    "HTTP/1.1 407 Proxy Authentication Required\r\n"
    "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n\r\n";

// The request's head, up to the blank line that ends it; empty when none came whole in time.
std::string ReadHead(int client) {
  std::string head;
  const auto deadline = std::chrono::steady_clock::now() + kLongestHead;
  std::array<char, 4096> buffer;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kLongestHeadBytes) {
    if (std::chrono::steady_clock::now() > deadline) return {};
    pollfd waiting{client, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
    const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
    if (got <= 0) return {};
    head.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return head.substr(0, head.find("\r\n\r\n"));
}

}  // namespace

RefusingProxy::RefusingProxy() {
  listener_ = ListenOnLoopback(16, port_);
  server_ = std::thread([this] { Serve(); });
}

RefusingProxy::~RefusingProxy() {
  stopping_ = true;
  server_.join();
  ::close(listener_);
}

std::vector<std::string> RefusingProxy::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// One client at a time: every answer is the same short refusal.
void RefusingProxy::Serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Refuse(client);
    ::close(client);
  }
}

void RefusingProxy::Refuse(int client) {
  const std::string head = ReadHead(client);
  if (head.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(head);
  }
  ::send(client, kRefusal.data(), kRefusal.size(), MSG_NOSIGNAL);
}

ProxyEnvironment::ProxyEnvironment(const std::string& proxy_url) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    saved_.push_back({name, value != nullptr, value ? value : ""});
    ::unsetenv(name);
  }
  ::setenv("http_proxy", proxy_url.c_str(), 1);
  ::setenv("https_proxy", proxy_url.c_str(), 1);
}

ProxyEnvironment::~ProxyEnvironment() {
  for (const Saved& saved : saved_) {
    if (saved.was_set) {
      ::setenv(saved.name.c_str(), saved.value.c_str(), 1);
    } else {
      ::unsetenv(saved.name.c_str());
    }
  }
}

}  // namespace tolvane::testing
