#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http.h"
#include "support/refusing_proxy.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"

namespace tolvane {
namespace {

using testing::Lines;
using testing::Mentions;
using testing::UpdateRun;

std::string FirstLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

// A proxy that refuses the player's proxy password is told as the proxy's refusal, never as the
// server's: for a plain request it would forward and for the tunnel of an https one. A refusal
// does not pass with time, so it is asked once.
TEST_F(UpdateRun, AProxyThatRefusesThePasswordIsToldAsTheProxysRefusal) {
  testing::RefusingProxy proxy;
  const testing::ProxyEnvironment environment(proxy.Url());
  struct Case {
    std::string name;
    std::string url;
    std::string request;  // the first line of what reaches the proxy for the manifest
  };
  const Case cases[] = {
      {"a plain request", server_->Url("/"), "GET " + server_->Url("/files.lst.bz2") + " HTTP/1.1"},
      {"a tunnel to an https server", "https://127.0.0.1:1/", "CONNECT 127.0.0.1:1 HTTP/1.1"},
  };
  for (const Case& c : cases) {
    platform::HttpFailure failure;
    EXPECT_EQ(
        platform::HttpResponse::Open({.url = c.url + "files.lst.bz2", .agent = "test"}, &failure),
        nullptr)
        << c.name;
    EXPECT_EQ(failure.kind, platform::HttpFailure::Kind::kProxyRefused) << c.name;
    EXPECT_EQ(failure.proxy_status, 407) << c.name;

    const std::size_t before = proxy.Requests().size();
    Lines reasons;
    Run({.url = c.url}, &reasons);
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(Mentions(reasons,
                         "files.lst.bz2: прокси-сервер отказал в соединении: неверное имя "
                         "или пароль (407). Проверьте имя и пароль прокси-сервера"))
        << c.name << ": " << reasons[0];
    EXPECT_FALSE(Mentions(reasons, "Сервер ответил")) << c.name << ": " << reasons[0];
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.name;
    EXPECT_EQ(FirstLine(requests.back()), c.request) << c.name;
    // The password went to the proxy, which refused it.
    EXPECT_NE(requests.back().find("Proxy-Authorization: Basic "), std::string::npos) << c.name;
  }
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace tolvane
