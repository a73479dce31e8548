#include "launcher/news_links.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

TEST(NewsLinks, TheNewsSiteStaysInThePanelAndEverythingElseGoesToTheBrowserOrNowhere) {
  const std::string news = "http://news.example:8080/launcher/index.html";
  struct Case {
    std::string url;
    bool new_window;
    NewsLink where;
  };
  const Case cases[] = {
      {news, false, NewsLink::kInPanel},
      {"http://news.example:8080/launcher/2026-12.html#top", false, NewsLink::kInPanel},
      {"https://NEWS.example/other?page=2", false, NewsLink::kInPanel},  // same site, its https
      {"http://user:pw@news.example/x", false, NewsLink::kInPanel},
      {"http://news.example/x", true, NewsLink::kInBrowser},  // target="_blank"
      {"https://forum.example/topic/1", false, NewsLink::kInBrowser},
      {"http://news.example.evil.test/", false, NewsLink::kInBrowser},
      {"http://evil.test/?next=http://news.example/", false, NewsLink::kInBrowser},
      {"https://evil.test\\@news.example/", false,
       NewsLink::kInBrowser},  // the engine goes to evil
      {"http://[::1]:8080/x", false, NewsLink::kInBrowser},
      {"about:blank", false, NewsLink::kInPanel},
      {"data:text/html,<p>hi</p>", false, NewsLink::kInPanel},
      {"about:blank", true, NewsLink::kNowhere},
      {"file:///etc/passwd", false, NewsLink::kNowhere},
      {"mailto:admin@news.example", false, NewsLink::kNowhere},
      {"steam://run/1", false, NewsLink::kNowhere},
      {"javascript:alert(1)", true, NewsLink::kNowhere},
      {"http:///nohost", false, NewsLink::kNowhere},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WhereNewsLinkGoes(news, c.url, c.new_window), c.where) << c.url;
  }
}

}  // namespace
}  // namespace tolvane
