#pragma once
// Which of a run's servers (the update server and its mirrors) failed lately, so that a dead one is
// not waited out for every file: once a server has failed its tries, the files after ask the
// others first, and the failed one again only once its rest is over, with a single try. Shared by
// the threads of one run.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tolvane {

class ServerStanding {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kRest{60};

  explicit ServerStanding(std::function<Clock::time_point()> now = Clock::now);

  // One server to ask for a file: `url` on it, and whether it is only sounded out with one try (a
  // server whose rest is over).
  struct Turn {
    std::string url;
    bool single_try = false;
  };
  // The same file's `urls` (one per server, in the settings' order) in the order to ask them:
  // servers resting after a failure last, each with all its tries still.
  std::vector<Turn> Order(const std::vector<std::string>& urls) const;

  // The server of `url` failed its tries for a cause that may pass (no connection, time-outs,
  // 5xx), or answered.
  void Failed(const std::string& url);
  void Answered(const std::string& url);

 private:
  enum class State { kResting, kRested };
  State StateOf(const std::string& server, Clock::time_point now) const;

  std::function<Clock::time_point()> now_;
  mutable std::mutex mutex_;
  std::map<std::string, Clock::time_point> failed_at_;  // by server (scheme, host and port)
};

}  // namespace tolvane
