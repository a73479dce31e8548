#include "update/hosts_merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "util/errors.h"

namespace tolvane {
namespace {

using Lines = std::vector<std::string>;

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
       one, ""},
      {"wrong then right, another entry to add",
       "1.1.1.1 login.example\n10.0.0.1 login.example\n",
       {"10.0.0.1|login.example", "10.0.0.2|game.example"},
       "#1.1.1.1 login.example\r\n10.0.0.1 login.example\r\n" + kOpen +
           "10.0.0.2\tgame.example\r\n" + kClose},
      {"right then wrong", "10.0.0.1 login.example\n1.1.1.1 login.example\n", one,
       "10.0.0.1 login.example\r\n#1.1.1.1 login.example\r\n" + kOpen +
           "10.0.0.1\tlogin.example\r\n" + kClose},
      {"other letter case", "10.0.0.1 LOGIN.example\n", one,
       "10.0.0.1 LOGIN.example\r\n" + kOpen + "10.0.0.1\tlogin.example\r\n" + kClose},
      {"host inside a longer name", "1.1.1.1 xlogin.example\n", one,
       "#1.1.1.1 xlogin.example\r\n" + kOpen + "10.0.0.1\tlogin.example\r\n" + kClose},
      {"fields in front are ignored",
       "",
       {"x|10.0.0.1|login.example"},
       kOpen + "10.0.0.1\tlogin.example\r\n" + kClose},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> merged = MergeHostsEntries(c.before, c.entries);
    if (c.after.empty()) {
      EXPECT_EQ(merged, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(merged, c.after) << c.name;
    }
  }
}

TEST(MergeHostsEntries, AnEntryWithoutAnAddressIsAListError) {
  EXPECT_THROW(MergeHostsEntries("1.1.1.1 login.example\n", {"FAIL"}), EListError);
}

}  // namespace
}  // namespace tolvane
