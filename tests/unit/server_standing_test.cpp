#include "transfer/server_standing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

using Turns = std::vector<std::string>;  // each turn's URL, "once:" before a single try

Turns Written(const std::vector<ServerStanding::Turn>& turns) {
  Turns written;
  for (const ServerStanding::Turn& turn : turns) {
    written.push_back((turn.single_try ? "once:" : "") + turn.url);
  }
  return written;
}

// A server that failed goes last until its rest is over, then comes first again for one try; one
// that answered is as new. Servers are told apart by scheme, host and port.
TEST(ServerStanding, AFailedServerIsAskedLastUntilItsRestIsOver) {
  ServerStanding::Clock::time_point now{};
  ServerStanding servers([&now] { return now; });
  const Turns urls = {"http://main:80/a.bz2", "http://mirror/a.bz2", "https://main:80/a.bz2"};
  struct Step {
    std::string what;
    std::function<void()> act;
    Turns order;
  };
  const Step steps[] = {
      {"none failed", [] {}, urls},
      {"main failed",
       [&] { servers.Failed("http://main:80/other.bz2"); },
       {"http://mirror/a.bz2", "https://main:80/a.bz2", "http://main:80/a.bz2"}},
      {"the mirror failed half a minute later",
       [&] {
         now += ServerStanding::kRest / 2;
         servers.Failed("http://mirror/b.bz2");
       },
       {"https://main:80/a.bz2", "http://main:80/a.bz2", "http://mirror/a.bz2"}},
      {"main rested a minute",
       [&] { now += ServerStanding::kRest / 2; },
       {"once:http://main:80/a.bz2", "https://main:80/a.bz2", "http://mirror/a.bz2"}},
      {"main answered",
       [&] { servers.Answered("http://main:80/a.bz2"); },
       {"http://main:80/a.bz2", "https://main:80/a.bz2", "http://mirror/a.bz2"}},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(Written(servers.Order(urls)), step.order) << step.what;
  }
}

}  // namespace
}  // namespace tolvane
