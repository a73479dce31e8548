// HTTP over WinINet, with the system's proxy settings and internet cache.

#include <windows.h>
// wininet.h needs the types of windows.h first.
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/http.h"
#include "platform/speed_floor.h"

namespace tolvane::platform {
namespace {

// A header value longer than this is not read: a server cannot make one take any memory it likes.
constexpr DWORD kLongestHeader = 64 * 1024;

// Closes a WinINet handle when it goes out of scope.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) ::InternetCloseHandle(handle_);
  }
  InternetHandle(InternetHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// The parts of a URL that a request is made of.
struct UrlParts {
  std::string host;
  INTERNET_PORT port = 0;
  std::string object;  // path and query
  bool secure = false;
};

std::optional<UrlParts> CrackUrl(const std::string& url) {
  char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
  std::string path(url.size() + 1, '\0');
  std::string extra(url.size() + 1, '\0');
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  parts.lpszExtraInfo = extra.data();
  parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  if (!::InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return std::nullopt;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::nullopt;
  }
  UrlParts cracked;
  cracked.host.assign(host, parts.dwHostNameLength);
  cracked.port = parts.nPort;
  cracked.object = path.substr(0, parts.dwUrlPathLength) + extra.substr(0, parts.dwExtraInfoLength);
  if (cracked.object.empty()) cracked.object = "/";
  cracked.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return cracked;
}

// What a WinINet error code stands for, with WinINet's name for it. Only the codes a GET meets
// are told apart; the rest keep their number.
HttpFailure Classified(DWORD code) {
  using Kind = HttpFailure::Kind;
  const auto with = [](Kind kind, const char* name) { return HttpFailure{kind, name}; };
  switch (code) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return with(Kind::kHostNotFound, "ERROR_INTERNET_NAME_NOT_RESOLVED");
    case ERROR_INTERNET_CANNOT_CONNECT:
      return with(Kind::kNotConnected, "ERROR_INTERNET_CANNOT_CONNECT");
    case ERROR_INTERNET_TIMEOUT:
      return with(Kind::kTimedOut, "ERROR_INTERNET_TIMEOUT");
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return with(Kind::kBroken, "ERROR_INTERNET_CONNECTION_ABORTED");
    case ERROR_INTERNET_CONNECTION_RESET:
      return with(Kind::kBroken, "ERROR_INTERNET_CONNECTION_RESET");
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return with(Kind::kBroken, "ERROR_HTTP_INVALID_SERVER_RESPONSE");
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
      return with(Kind::kCertificate, "ERROR_INTERNET_SEC_CERT_DATE_INVALID");
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
      return with(Kind::kCertificate, "ERROR_INTERNET_SEC_CERT_CN_INVALID");
    case ERROR_INTERNET_INVALID_CA:
      return with(Kind::kCertificate, "ERROR_INTERNET_INVALID_CA");
    case ERROR_INTERNET_SEC_CERT_ERRORS:
      return with(Kind::kCertificate, "ERROR_INTERNET_SEC_CERT_ERRORS");
    case ERROR_INTERNET_SEC_CERT_REVOKED:
      return with(Kind::kCertificate, "ERROR_INTERNET_SEC_CERT_REVOKED");
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return with(Kind::kCertificate, "ERROR_INTERNET_SEC_INVALID_CERT");
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return with(Kind::kTls, "ERROR_INTERNET_SECURITY_CHANNEL_ERROR");
    case ERROR_INTERNET_INVALID_URL:
      return with(Kind::kBadAddress, "ERROR_INTERNET_INVALID_URL");
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return with(Kind::kBadAddress, "ERROR_INTERNET_UNRECOGNIZED_SCHEME");
    default:
      return {Kind::kOther, "WinINet " + std::to_string(code)};
  }
}

// The failure that the thread's last WinINet error stands for, in WinINet's own words.
HttpFailure LastFailure() {
  const DWORD code = ::GetLastError();
  HttpFailure failure = Classified(code);
  char text[512] = {};
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                       ::GetModuleHandleA("wininet.dll"), code, 0, text, sizeof text, nullptr);
  failure.text.assign(text, length);
  while (!failure.text.empty() && (failure.text.back() == '\n' || failure.text.back() == '\r')) {
    failure.text.pop_back();
  }
  return failure;
}

class WinInetResponse : public HttpResponse {
 public:
  WinInetResponse(InternetHandle session, InternetHandle connection, InternetHandle request,
                  const HttpTimeouts& timeouts, const std::atomic<bool>* cancel)
      : session_(std::move(session)),
        connection_(std::move(connection)),
        request_(std::move(request)),
        declared_(DeclaredLength()),
        floor_(timeouts.floor_bytes_per_second, timeouts.floor_window),
        floor_bytes_per_second_(timeouts.floor_bytes_per_second),
        floor_window_(timeouts.floor_window),
        cancel_(cancel) {}

  // A read takes what has arrived (at least one byte, or the end): InternetReadFile on its own
  // waits to fill the whole buffer, so a stall would lose what came before it. WinINet reports a
  // connection that closed before the declared length as the body's end; that is a broken
  // transfer here, as it is for every other client. The wait for bytes counts towards the floor.
  std::int64_t Read(void* buffer, std::size_t count) override {
    if (cancel_ != nullptr && cancel_->load())
      return Broken({.kind = HttpFailure::Kind::kCancelled});
    DWORD available = 0;
    const auto waiting_since = std::chrono::steady_clock::now();
    if (!::InternetQueryDataAvailable(request_.get(), &available, 0, 0))
      return Broken(LastFailure());
    const auto waited = std::chrono::steady_clock::now() - waiting_since;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(count, available));
    DWORD done = 0;
    if (asked > 0 && !::InternetReadFile(request_.get(), buffer, asked, &done)) {
      return Broken(LastFailure());
    }
    received_ += done;
    if (!floor_.Note(waited, done)) {
      return Broken({.kind = HttpFailure::Kind::kTooSlow,
                     .floor_bytes_per_second = floor_bytes_per_second_,
                     .window = floor_window_});
    }
    if (done == 0 && declared_ >= 0 && received_ < declared_) {
      return Broken({.kind = HttpFailure::Kind::kBroken,
                     .text = "the connection closed before the whole body"});
    }
    return done;
  }

  HttpFailure Failure() const override { return failure_; }

  HINTERNET Handle() const { return request_.get(); }
  // The session, for the next request of a redirect; this response is then done with.
  InternetHandle TakeSession() { return std::move(session_); }

  int Status() const override {
    DWORD status = 0;
    DWORD length = sizeof status;
    DWORD index = 0;
    ::HttpQueryInfoA(request_.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                     &length, &index);
    return static_cast<int>(status);
  }

  std::optional<std::string> Header(const std::string& name) const override {
    // WinINet takes the header's name in the buffer it writes the value into.
    std::string value = name;
    value.resize(std::max<std::size_t>(name.size() + 1, 256));
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD length = static_cast<DWORD>(value.size());
      DWORD index = 0;
      if (::HttpQueryInfoA(request_.get(), HTTP_QUERY_CUSTOM, value.data(), &length, &index)) {
        value.resize(length);
        return value;
      }
      if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || length > kLongestHeader) break;
      value = name;
      value.resize(std::max<std::size_t>(length + 1, name.size() + 1));
    }
    return std::nullopt;
  }

 private:
  std::int64_t Broken(HttpFailure failure) {
    failure_ = std::move(failure);
    return -1;
  }

  // The Content-Length as a number, or -1 when there is none that reads as one.
  std::int64_t DeclaredLength() const {
    const std::optional<std::string> text = ContentLength();
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
        text->size() > 18) {
      return -1;
    }
    return std::stoll(*text);
  }

  // Closed in the reverse order: the request, the connection, the session.
  InternetHandle session_;
  InternetHandle connection_;
  InternetHandle request_;
  std::int64_t declared_;
  std::int64_t received_ = 0;
  SpeedFloor floor_;
  std::int64_t floor_bytes_per_second_;
  std::chrono::milliseconds floor_window_;
  const std::atomic<bool>* cancel_;
  HttpFailure failure_;
};

// Set on the request itself: the handle that the waits for the server belong to.
void ApplyTimeouts(HINTERNET handle, const HttpTimeouts& timeouts) {
  DWORD connect = static_cast<DWORD>(timeouts.connect.count());
  DWORD stall = static_cast<DWORD>(timeouts.stall.count());
  ::InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  ::InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
  ::InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
}

constexpr int kMostRedirects = 5;

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The Location header of a redirect, made absolute against the URL it answered.
std::optional<std::string> RedirectTarget(HINTERNET request, const std::string& from) {
  char location[INTERNET_MAX_URL_LENGTH] = {};
  DWORD length = sizeof location;
  DWORD index = 0;
  if (!::HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location, &length, &index)) {
    return std::nullopt;
  }
  char target[INTERNET_MAX_URL_LENGTH] = {};
  DWORD target_length = sizeof target;
  if (!::InternetCombineUrlA(from.c_str(), location, target, &target_length, ICU_NO_ENCODE)) {
    return std::nullopt;
  }
  return std::string(target, target_length);
}

}  // namespace

// WinINet keeps no per-thread state that outlives its handles.
void ReleaseThreadHttpState() {}

// The GET goes out as InternetOpenUrlA would send it, in its steps, so that the time-outs are set
// on the request before it waits for the server, and redirects are followed here: a few times,
// never from https to http.
std::unique_ptr<HttpResponse> HttpResponse::Open(const HttpRequest& request, HttpFailure* failure) {
  const auto fail = [failure](HttpFailure why) -> std::unique_ptr<HttpResponse> {
    if (failure) *failure = std::move(why);
    return nullptr;
  };
  InternetHandle session(
      ::InternetOpenA(request.agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (session.get() == nullptr) return fail(LastFailure());
  const HttpTimeouts timeouts = request.timeouts.value_or(GetHttpTimeouts());
  ApplyTimeouts(session.get(), timeouts);
  std::string address = request.url;
  for (int hop = 0; hop <= kMostRedirects; ++hop) {
    const std::optional<UrlParts> url = CrackUrl(address);
    if (!url) {
      return fail({.kind = hop == 0 ? HttpFailure::Kind::kBadAddress : HttpFailure::Kind::kRedirect,
                   .text = "not an http or https URL: " + address});
    }
    InternetHandle connection(::InternetConnectA(session.get(), url->host.c_str(), url->port,
                                                 nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (connection.get() == nullptr) return fail(LastFailure());
    DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | (request.reload ? INTERNET_FLAG_RELOAD : 0);
    if (url->secure) flags |= INTERNET_FLAG_SECURE;
    InternetHandle get(::HttpOpenRequestA(connection.get(), "GET", url->object.c_str(), nullptr,
                                          nullptr, nullptr, flags, 0));
    if (get.get() == nullptr) return fail(LastFailure());
    ApplyTimeouts(get.get(), timeouts);
    // The reload flag keeps WinINet's own cache out; these headers do the same for every cache
    // between here and the server.
    std::string headers =
        request.reload ? "Cache-Control: no-cache\r\nPragma: no-cache\r\n" : std::string();
    if (request.range_from > 0 || request.range_to >= 0) {
      headers += "Range: bytes=" + std::to_string(request.range_from) + "-" +
                 (request.range_to >= 0 ? std::to_string(request.range_to) : "") + "\r\n";
      if (!request.if_range.empty()) headers += "If-Range: " + request.if_range + "\r\n";
    }
    if (!::HttpSendRequestA(get.get(), headers.empty() ? nullptr : headers.c_str(),
                            static_cast<DWORD>(headers.size()), nullptr, 0)) {
      return fail(LastFailure());
    }
    if (hop == 0 && request.delete_cache_entry) ::DeleteUrlCacheEntryA(request.url.c_str());
    auto response = std::make_unique<WinInetResponse>(std::move(session), std::move(connection),
                                                      std::move(get), timeouts, request.cancel);
    if (response->Status() == 407) {
      return fail({.kind = HttpFailure::Kind::kProxyRefused, .proxy_status = 407});
    }
    if (!IsRedirect(response->Status())) return response;
    const std::optional<std::string> target = RedirectTarget(response->Handle(), address);
    if (!target) return response;  // a redirect without a target: its body is the answer
    if (url->secure && target->rfind("https:", 0) != 0) {
      return fail({.kind = HttpFailure::Kind::kRedirect,
                   .text = "redirect from https to http: " + *target});
    }
    address = *target;
    session = response->TakeSession();
  }
  return fail({.kind = HttpFailure::Kind::kRedirect, .text = "more than 5 redirects"});
}

}  // namespace tolvane::platform
