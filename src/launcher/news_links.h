#pragma once
// Where a link of the news page opens: in the launcher's news panel while it stays on the news
// site, in the player's own browser when it leaves the site or asks for a window of its own, and
// nowhere when it is no web address (a page must not make the launcher start a handler of its
// choice). Main thread.

#include <string>

namespace tolvane {

enum class NewsLink { kInPanel, kInBrowser, kNowhere };

// `news_url`: the page the launcher shows (NewsUrl); `url`: where the page goes; `new_window`:
// the page asked for a window of its own (target="_blank", window.open).
NewsLink WhereNewsLinkGoes(const std::string& news_url, const std::string& url, bool new_window);

}  // namespace tolvane
