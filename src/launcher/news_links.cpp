#include "launcher/news_links.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "platform/desktop.h"

namespace tolvane {
namespace {

// The host of a web address in lower case, without user, port or path; nothing for another
// scheme.
std::optional<std::string> HostOf(std::string_view url) {
  if (!platform::IsWebAddress(url)) return std::nullopt;
  std::string_view rest = url.substr(url.find("://") + 3);
  // Browsers take a backslash for a slash in a web address: it ends the host here too.
  rest = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest = rest.substr(at + 1);
  }
  if (!rest.empty() && rest.front() == '[') {
    rest = rest.substr(0, rest.find(']') + 1);  // an IPv6 address keeps its colons
  } else {
    rest = rest.substr(0, rest.find(':'));
  }
  std::string host(rest);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return host;
}

bool EngineOwn(std::string_view url) { return url == "about:blank" || url.rfind("data:", 0) == 0; }

}  // namespace

NewsLink WhereNewsLinkGoes(const std::string& news_url, const std::string& url, bool new_window) {
  const std::optional<std::string> host = HostOf(url);
  if (!host) return EngineOwn(url) && !new_window ? NewsLink::kInPanel : NewsLink::kNowhere;
  if (new_window || host->empty()) return host->empty() ? NewsLink::kNowhere : NewsLink::kInBrowser;
  return host == HostOf(news_url) ? NewsLink::kInPanel : NewsLink::kInBrowser;
}

}  // namespace tolvane
