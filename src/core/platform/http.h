#pragma once
// HTTP GET of one URL with the body read piece by piece, as the transfers need it. Each response
// owns its own connection; a response is used by one thread. Redirects are followed a few times
// (never from https to http), certificates are checked, the system's proxy settings apply, and a
// dead or stalled server ends the transfer after the time-outs below instead of hanging it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvane::platform {

struct HttpTimeouts {
  std::chrono::milliseconds connect{15000};  // to reach the server and get an answer started
  std::chrono::milliseconds stall{30000};    // without a single byte, the transfer fails
  // Slower than this on average over the window while the reader waits, the transfer fails too
  // (see SpeedFloor); 0 is no floor.
  std::int64_t floor_bytes_per_second = 1024;
  std::chrono::milliseconds floor_window{60000};
  // A download that fails for a passing cause (see FetchFileWithRetries) is tried again this many
  // times, after a wait that starts at `retry_wait` and doubles each time.
  int retries = 3;
  std::chrono::milliseconds retry_wait{1000};
};

struct HttpRequest {
  std::string url;
  std::string agent;                // sent as User-Agent
  bool reload = false;              // ask every cache on the way for a fresh copy
  bool delete_cache_entry = false;  // drop the URL from the system's internet cache, if it has one
  std::optional<HttpTimeouts> timeouts = {};  // nothing: the process's (SetHttpTimeouts)
  // Above 0: ask for the body from this byte on (the server may send it whole, status 200).
  std::int64_t range_from = 0;
  // From 0 on: ask for the bytes from `range_from` up to this one, this one included.
  std::int64_t range_to = -1;
  // With a range: only while the file is still the one this validator names (an ETag or a
  // Last-Modified date, as the server sent it); otherwise the server sends it whole.
  std::string if_range = {};
  // Set from any thread (a signal handler too) to end the transfer as kCancelled: within a tenth
  // of a second while it waits for the server with libcurl, even when the server sends nothing;
  // with WinINet before its next wait. Nothing: only its time-outs end it.
  const std::atomic<bool>* cancel = nullptr;
};

// Called by a thread that has made requests, as its last step: the HTTP library's per-thread
// state is released while the whole library is still there. (Left to the thread's exit, that
// clean-up could run while the process's exit is already tearing the library down.)
void ReleaseThreadHttpState();

// Applies to every request the process makes from then on. Tests shorten them.
void SetHttpTimeouts(const HttpTimeouts& timeouts);
HttpTimeouts GetHttpTimeouts();

// Why a request got no answer or a transfer broke: its kind, what the kind is measured by, and the
// HTTP library's own name and words for it.
struct HttpFailure {
  enum class Kind {
    kHostNotFound,   // the server's name did not resolve
    kNotConnected,   // nothing took the connection: nothing listens there, or no route to it
    kTimedOut,       // the connect time-out ran out, or the library's own
    kStalled,        // no byte came for the stall time-out (`window`)
    kTooSlow,        // the bytes came slower than `floor_bytes_per_second` over `window`
    kBroken,         // the connection broke off
    kTls,            // the secure connection could not be set up
    kCertificate,    // the server's certificate did not check out
    kRedirect,       // too many redirects, or one from https to http or to another scheme
    kBadAddress,     // the URL is malformed or of a scheme other than http and https
    kProxyNotFound,  // the proxy's name did not resolve
    kProxyRefused,   // the proxy answered `proxy_status` (407: it wants another name or password)
    kCancelled,      // HttpRequest::cancel was set
    kOther,
  };
  Kind kind = Kind::kOther;
  std::string code = {};  // the library's name for it (CURLE_..., ERROR_INTERNET_...); empty: none
  std::string text = {};  // the library's words
  int proxy_status = 0;
  std::int64_t floor_bytes_per_second = 0;
  std::chrono::milliseconds window{0};
};

class HttpResponse {
 public:
  // Sends the GET and returns once an answer has begun, whatever its status; nullptr when none
  // comes (malformed URL, unreachable host, a time-out, too many redirects, a failed certificate),
  // and then `failure`, when given, says why. A 407 is the proxy's refusal, never the server's
  // answer (only a proxy asks for its own credentials), so it is no answer either: kProxyRefused.
  static std::unique_ptr<HttpResponse> Open(const HttpRequest& request,
                                            HttpFailure* failure = nullptr);

  virtual ~HttpResponse() = default;

  // Up to `count` bytes of the body: their number, 0 at its end, -1 when the transfer broke.
  virtual std::int64_t Read(void* buffer, std::size_t count) = 0;

  // The Content-Length header's text as the server sent it, if it sent one.
  std::optional<std::string> ContentLength() const { return Header("Content-Length"); }

  // A header of the final answer (not of a redirect), by its name in any case, its value trimmed.
  virtual std::optional<std::string> Header(const std::string& name) const = 0;

  // The HTTP status of the answer (200 for a plain answer).
  virtual int Status() const = 0;

  // Why the transfer broke, after Read returned -1.
  virtual HttpFailure Failure() const = 0;
};

}  // namespace tolvane::platform
