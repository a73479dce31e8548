#include "hosts/hosts_merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/hosts.h"
#include "util/cp1251.h"
#include "util/printable.h"

namespace tolvane {
namespace {

using Lines = std::vector<std::string>;

// New mappings stand between these two lines. They are spelled out here so that a change of the
// marker text in the merging code makes the tests fail.
const std::string kOpen = "#-------- Added by Tolvane Updater --------\r\n";
const std::string kClose = "#-----------------\r\n";

TEST(MergeHostsEntries, FollowsTheRules) {
  const Lines one = {"10.0.0.1|login.example"};
  struct Case {
    std::string name;
    std::string before;
    Lines entries;
    std::string after;  // empty: nothing to change
  };
  const Case cases[] = {
      {"empty file", "", one, kOpen + "10.0.0.1\tlogin.example\r\n" + kClose},
      {"mapped with a tab", "10.0.0.1\tlogin.example\n", one, ""},
      {"mapped with a blank", "10.0.0.1 login.example\n", one, ""},
      {"mapped elsewhere", "  192.168.1.1   login.example  \r\n", one,
       "#192.168.1.1   login.example\r\n" + kOpen + "10.0.0.1\tlogin.example\r\n" + kClose},
      {"indented comment", "   # 1.1.1.1 login.example\nlocal\n", one,
       "# 1.1.1.1 login.example\r\nlocal\r\n" + kOpen + "10.0.0.1\tlogin.example\r\n" + kClose},
      {"wrong then right, nothing else to add", "1.1.1.1 login.example\n10.0.0.1 login.example\n",
       one, "#1.1.1.1 login.example\r\n10.0.0.1 login.example\r\n"},
      {"wrong then right, another entry to add",
       "1.1.1.1 login.example\n10.0.0.1 login.example\n",
       {"10.0.0.1|login.example", "10.0.0.2|game.example"},
       "#1.1.1.1 login.example\r\n10.0.0.1 login.example\r\n" + kOpen +
           "10.0.0.2\tgame.example\r\n" + kClose},
      {"right then wrong", "10.0.0.1 login.example\n1.1.1.1 login.example\n", one,
       "10.0.0.1 login.example\r\n#1.1.1.1 login.example\r\n"},
      {"other letter case", "10.0.0.1 LOGIN.example\n", one, ""},
      {"one of several names", "1.1.1.1 a.example login.example # old\n", one,
       "#1.1.1.1 a.example login.example # old\r\n" + kOpen + "10.0.0.1\tlogin.example\r\n" +
           kClose},
      {"named only in a comment", "10.0.0.9 other.example # was login.example\n", one,
       "10.0.0.9 other.example # was login.example\r\n" + kOpen + "10.0.0.1\tlogin.example\r\n" +
           kClose},
      {"host inside a longer name, or a longer name inside the host",
       "1.1.1.1 xlogin.example\n1.1.1.2 example\n", one,
       "1.1.1.1 xlogin.example\r\n1.1.1.2 example\r\n" + kOpen + "10.0.0.1\tlogin.example\r\n" +
           kClose},
      {"a host listed twice keeps its first address",
       "",
       {"10.0.0.1|login.example", "10.0.0.2|LOGIN.example"},
       kOpen + "10.0.0.1\tlogin.example\r\n" + kClose},
      {"fields in front are ignored",
       "",
       {"x|10.0.0.1|login.example"},
       kOpen + "10.0.0.1\tlogin.example\r\n" + kClose},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> merged = MergeHostsEntries(c.before, c.entries);
    // Nothing to change is reported as nullopt, not as an equal text. That is why a file with
    // plain LF ends and the right mapping stays as it is instead of being rewritten with CRLF.
    if (c.after.empty()) {
      EXPECT_EQ(merged, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(merged, c.after) << c.name;
      // The next run finds everything in place and changes nothing.
      if (merged) {
        EXPECT_EQ(MergeHostsEntries(*merged, c.entries), std::nullopt) << c.name;
      }
    }
  }
}

// Names of which one holds the other (found by fuzzing): with matching by text, each run commented
// out the other name's line and added another block, so the file grew with every start.
TEST(MergeHostsEntries, NamesThatHoldOneAnotherStayMappedRunAfterRun) {
  const Lines entries = {"10.0.0.1|l2.example", "10.0.0.2|login.l2.example"};
  const std::optional<std::string> merged = MergeHostsEntries("127.0.0.1 localhost\n", entries);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(*merged, "127.0.0.1 localhost\r\n" + kOpen + "10.0.0.1\tl2.example\r\n" +
                         "10.0.0.2\tlogin.l2.example\r\n" + kClose);
  // On this second run the line of login.l2.example holds 10.0.0.2. Were l2.example looked for as
  // mere text, that line would count as its wrong address and be commented out.
  EXPECT_EQ(MergeHostsEntries(*merged, entries), std::nullopt);
}

TEST(MergeHostsEntries, TakesAddressesOfBothKindsAndHostNamesOfTheUsualLetters) {
  // A name of this machine may point at its own loopback, never elsewhere.
  const Lines good = {"::1|ip6-localhost",
                      "127.0.0.1|localhost",
                      "fe80::1|a.example",
                      "2001:db8::8a2e:370:7334|x-y.example",
                      "::ffff:10.0.0.1|mapped.example",
                      "1:2:3:4:5:6:7:8|full.example",
                      "192.168.100.254|LOGIN.Example-1.com",
                      "10.0.0.1|" + std::string(63, 'a') + ".example"};
  for (const std::string& entry : good) {
    // Against an empty text an accepted entry has to produce a block, so nullopt would mean that
    // the entry was silently dropped, and a refused entry would throw.
    EXPECT_NE(MergeHostsEntries("", {entry}), std::nullopt) << entry;
  }
}

TEST(MergeHostsEntries, ABadEntryChangesNothingAndSaysWhichOneItWas) {
  const Lines bad = {"FAIL",
                     "#1|y",
                     "10.0.0.1|.",
                     "10.0.0.1|a b",
                     "10.0.0.1|host\tx",
                     "10.0.0.1|x\ny",
                     "10.0.0.1|h;rm -rf /",
                     "10.0.0.1|a&b",
                     "10.0.0.1|%PATH%",
                     "10.0.0.1|-bad.example",
                     "10.0.0.1|a..b",
                     "10.0.0.1|" + std::string(64, 'a') + ".example",
                     "10.0.0.1|" + std::string(250, 'a') + ".com",
                     "1.2.3|host",
                     "256.1.1.1|host",
                     "010.0.0.1|host",
                     "::1::2|host",
                     "1:2:3:4:5:6:7:8:9|host",
                     "12345::1|host",
                     "host.example|10.0.0.1",
                     "10.6.6.6|localhost",
                     "10.6.6.6|LocalHost",
                     "10.6.6.6|ip6-localhost",
                     "10.6.6.6|game.localhost",
                     "10.6.6.6|" + platform::MachineName().value_or("localhost")};
  for (const std::string& entry : bad) {
    try {
      // A good entry first: nothing of it is applied either.
      MergeHostsEntries("127.0.0.1 localhost\n", {"10.0.0.2|good.example", entry});
      ADD_FAILURE() << "taken: " << entry;
    } catch (const EHostsEntryError& error) {
      // The entry as the server sent it, its control bytes shown as \xNN.
      const std::string shown = Printable(entry);
      // ASCII text has the same bytes in Windows-1251 and UTF-8, so the entry can be looked for
      // before the message is converted.
      EXPECT_NE(std::string(error.what()).find(shown), std::string::npos) << error.what();
      // The whole reason is Windows-1251, quotes around the entry included.
      EXPECT_NE(Cp1251ToUtf8(error.what()).find("запись «" + shown + "» "), std::string::npos)
          << Cp1251ToUtf8(error.what());
    }
  }
}

// The publisher checks the entries it publishes by the same rules for every player's machine: it
// cannot know the machine's own name there, and its own is only one player's.
TEST(HostMappingFault, NamesEachFaultAndTakesTheMachinesOwnNameOnlyWhereItIsApplied) {
  const std::string own = platform::MachineName().value_or("");
  struct Case {
    std::string address;
    std::string host;
    std::optional<HostsEntryFault> here;        // OwnNames::kThisMachine
    std::optional<HostsEntryFault> everywhere;  // OwnNames::kEveryMachine
  };
  std::vector<Case> cases = {
      {"10.0.0.1", "login.example", std::nullopt, std::nullopt},
      {"", "login.example", HostsEntryFault::kNotAddressAndName,
       HostsEntryFault::kNotAddressAndName},
      {"10.0.0.1", "", HostsEntryFault::kNotAddressAndName, HostsEntryFault::kNotAddressAndName},
      {"999.1.1.1", "login.example", HostsEntryFault::kNotAnIpAddress,
       HostsEntryFault::kNotAnIpAddress},
      {"10.0.0.1", "log in", HostsEntryFault::kBadServerName, HostsEntryFault::kBadServerName},
      {"10.0.0.1", "LOCALHOST", HostsEntryFault::kNamesThisMachine,
       HostsEntryFault::kNamesThisMachine},
      {"10.0.0.1", "game.localhost", HostsEntryFault::kNamesThisMachine,
       HostsEntryFault::kNamesThisMachine},
      {"127.0.0.2", "localhost", std::nullopt, std::nullopt},
  };
  if (!own.empty() && !IsLocalHostName(own)) {
    cases.push_back({"10.0.0.1", own, HostsEntryFault::kNamesThisMachine, std::nullopt});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(HostMappingFault(c.address, c.host, OwnNames::kThisMachine), c.here)
        << c.address << "=" << c.host;
    EXPECT_EQ(HostMappingFault(c.address, c.host, OwnNames::kEveryMachine), c.everywhere)
        << c.address << "=" << c.host;
  }
}

}  // namespace
}  // namespace tolvane
