#include "launcher/news_links.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/launcher_texts.h"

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

// The line under "Новости сейчас недоступны": the address as the player reads it, and the
// engine's words only when it gave some.
TEST(NewsLinks, TheFallbackNamesTheAddressAndTheEnginesWordsWhenThereAreAny) {
  struct Case {
    std::string url;
    std::string why;
    std::string line;
  };
  const Case cases[] = {
      {"http://127.0.0.1:42001/news.html", "", "Адрес новостей: http://127.0.0.1:42001/news.html"},
      {"http://127.0.0.1:42001/news.html", "Could not connect: Connection refused",
       "Адрес новостей: http://127.0.0.1:42001/news.html (Could not connect: Connection refused)"},
      {"http://u:p@h/%D0%9D%D0%BE%D0%B2%D0%BE%D1%81%D1%82%D0%B8.html", "",
       "Адрес новостей: http://h/Новости.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(launcher_texts::NewsAddress(c.url, c.why), c.line);
}

}  // namespace
}  // namespace tolvane
