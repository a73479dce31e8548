/*
 * Remembers when each server last failed and sorts a file's URLs by it. Order reads the failure
 * times, and the fetch loop reports back through Failed or Answered, which shape the next Order. A
 * mutex guards the map, since several threads share one object.
 */
#include "transfer/server_standing.h"

#include <utility>

namespace tolvane {
namespace {

// The server part of a URL: its scheme, host and port.
std::string ServerOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  // The search starts past "://", so it finds the slash that opens the path; without one the whole
  // URL is kept.
  return url.substr(0, url.find('/', scheme + 3));
}

}  // namespace

ServerStanding::ServerStanding(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

ServerStanding::State ServerStanding::StateOf(const std::string& server,
                                              Clock::time_point now) const {
  const auto failed = failed_at_.find(server);
  // A failure 59 seconds old still rests, one of exactly 60 does not.
  return failed != failed_at_.end() && now - failed->second < kRest ? State::kResting
                                                                    : State::kRested;
}

std::vector<ServerStanding::Turn> ServerStanding::Order(
    const std::vector<std::string>& urls) const {
  const Clock::time_point now = now_();
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Turn> first;
  std::vector<Turn> resting;
  for (const std::string& url : urls) {
    const std::string server = ServerOf(url);
    if (StateOf(server, now) == State::kResting) {
      resting.push_back({url, false});
    } else {
      // An entry outlives its rest until Answered erases it, and so marks a server to sound out.
      // If A failed 10 seconds ago, B 70 and C never, the order is B with a single try, C, A.
      first.push_back({url, failed_at_.count(server) > 0});
    }
  }
  first.insert(first.end(), resting.begin(), resting.end());
  return first;
}

void ServerStanding::Failed(const std::string& url) {
  const Clock::time_point now = now_();
  const std::lock_guard<std::mutex> lock(mutex_);
  // Overwrites an earlier time, so another failure starts the rest anew.
  failed_at_[ServerOf(url)] = now;
}

void ServerStanding::Answered(const std::string& url) {
  const std::lock_guard<std::mutex> lock(mutex_);
  failed_at_.erase(ServerOf(url));
}

}  // namespace tolvane
