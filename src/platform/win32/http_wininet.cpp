// HTTP over WinINet, with the system's proxy settings and internet cache.

#include <windows.h>
// wininet.h needs the types of windows.h first.
#include <wininet.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "platform/http.h"

namespace tolvane::platform {
namespace {

// Closes a WinINet handle when it goes out of scope.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) ::InternetCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }
  HINTERNET release() { return std::exchange(handle_, nullptr); }

 private:
  HINTERNET handle_;
};

class WinInetResponse : public HttpResponse {
 public:
  WinInetResponse(HINTERNET session, HINTERNET request)
      : session_(session), request_(request), declared_(DeclaredLength()) {}

  // WinINet reports a connection that closed before the declared length as the body's end; that
  // is a broken transfer here, as it is for every other client.
  std::int64_t Read(void* buffer, std::size_t count) override {
    DWORD done = 0;
    if (!::InternetReadFile(request_.get(), buffer, static_cast<DWORD>(count), &done)) return -1;
    received_ += done;
    if (done == 0 && declared_ >= 0 && received_ < declared_) return -1;
    return done;
  }

  int Status() const override {
    DWORD status = 0;
    DWORD length = sizeof status;
    DWORD index = 0;
    ::HttpQueryInfoA(request_.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                     &length, &index);
    return static_cast<int>(status);
  }

  std::optional<std::string> ContentLength() const override {
    char text[20] = {};
    DWORD length = sizeof text;
    DWORD index = 0;
    if (!::HttpQueryInfoA(request_.get(), HTTP_QUERY_CONTENT_LENGTH, text, &length, &index)) {
      return std::nullopt;
    }
    return std::string(text, length);
  }

 private:
  // The Content-Length as a number, or -1 when there is none that reads as one.
  std::int64_t DeclaredLength() const {
    const std::optional<std::string> text = ContentLength();
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
        text->size() > 18) {
      return -1;
    }
    return std::stoll(*text);
  }

  // Declared first so that it is closed last: the request before the session.
  InternetHandle session_;
  InternetHandle request_;
  std::int64_t declared_;
  std::int64_t received_ = 0;
};

void ApplyTimeouts(HINTERNET session) {
  DWORD connect = static_cast<DWORD>(GetHttpTimeouts().connect.count());
  DWORD stall = static_cast<DWORD>(GetHttpTimeouts().stall.count());
  ::InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  ::InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
  ::InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
}

}  // namespace

// WinINet keeps no per-thread state that outlives its handles.
void ReleaseThreadHttpState() {}

std::unique_ptr<HttpResponse> HttpResponse::Open(const HttpRequest& request) {
  InternetHandle session(
      ::InternetOpenA(request.agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (session.get() == nullptr) return nullptr;
  ApplyTimeouts(session.get());
  // WinINet refuses a redirect from https to http by default, and that default stays.
  const DWORD flags = request.reload ? INTERNET_FLAG_RELOAD : 0;
  HINTERNET url = ::InternetOpenUrlA(session.get(), request.url.c_str(), nullptr, 0, flags, 0);
  if (url == nullptr) return nullptr;
  if (request.delete_cache_entry) ::DeleteUrlCacheEntryA(request.url.c_str());
  return std::make_unique<WinInetResponse>(session.release(), url);
}

}  // namespace tolvane::platform
