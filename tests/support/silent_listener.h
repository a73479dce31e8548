#pragma once
// A loopback port that accepts connections into its backlog and never answers: for the time-outs.

#include <cstdint>
#include <string>

namespace tolvane::testing {

class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/f"; }

 private:
  std::uintptr_t socket_;
  int port_ = 0;
};

// A port with nothing behind it: connections are refused.
std::string ClosedPortUrl();

}  // namespace tolvane::testing
