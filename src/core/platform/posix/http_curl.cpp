// HTTP over libcurl. A response drives its transfer with a multi handle only when its reader asks
// for bytes, so the body arrives piece by piece without a thread of its own. The responses of one
// thread share its connections, names and TLS sessions: file after file goes over the connection
// the one before left open, instead of a new connection (and handshake) each.

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/speed_floor.h"

namespace tolvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// One redirect more ends the transfer with an error that Failure() reports as kRedirect.
constexpr long kMaxRedirects = 5;
// Headers of one answer kept for Header(); a server cannot make the list grow without end.
constexpr std::size_t kMostHeaders = 100;

// The global set-up must be finished before the first handle is made; call_once also holds back
// other threads until it is.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The size is checked first because std::equal reads as many characters of `text` as the prefix
// has. The casts keep bytes above 127 from reaching tolower as negative numbers.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Drops the blanks around a value and its line end: " text/html\r\n" with a name length of 0 gives
// "text/html".
std::string_view TrimmedValue(std::string_view line, std::size_t name_length) {
  std::string_view value = line.substr(name_length);
  const std::size_t first = value.find_first_not_of(" \t");
  const std::size_t last = value.find_last_not_of(" \t\r\n");
  return first == std::string_view::npos ? std::string_view()
                                         : value.substr(first, last - first + 1);
}

// What a transfer's result stands for, with libcurl's name for it. Only the codes an HTTP GET
// meets are told apart; the rest keep their number.
HttpFailure Classified(CURLcode result) {
  using Kind = HttpFailure::Kind;
  const auto with = [](Kind kind, const char* name) { return HttpFailure{kind, name}; };
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return with(Kind::kHostNotFound, "CURLE_COULDNT_RESOLVE_HOST");
    case CURLE_COULDNT_RESOLVE_PROXY:
      return with(Kind::kProxyNotFound, "CURLE_COULDNT_RESOLVE_PROXY");
    case CURLE_COULDNT_CONNECT:
      return with(Kind::kNotConnected, "CURLE_COULDNT_CONNECT");
    case CURLE_OPERATION_TIMEDOUT:
      return with(Kind::kTimedOut, "CURLE_OPERATION_TIMEDOUT");
    case CURLE_PARTIAL_FILE:
      return with(Kind::kBroken, "CURLE_PARTIAL_FILE");
    case CURLE_RECV_ERROR:
      return with(Kind::kBroken, "CURLE_RECV_ERROR");
    case CURLE_SEND_ERROR:
      return with(Kind::kBroken, "CURLE_SEND_ERROR");
    case CURLE_GOT_NOTHING:
      return with(Kind::kBroken, "CURLE_GOT_NOTHING");
    case CURLE_WEIRD_SERVER_REPLY:
      return with(Kind::kBroken, "CURLE_WEIRD_SERVER_REPLY");
    case CURLE_HTTP2:
      return with(Kind::kBroken, "CURLE_HTTP2");
    case CURLE_HTTP2_STREAM:
      return with(Kind::kBroken, "CURLE_HTTP2_STREAM");
    case CURLE_PEER_FAILED_VERIFICATION:
      return with(Kind::kCertificate, "CURLE_PEER_FAILED_VERIFICATION");
    case CURLE_SSL_CACERT_BADFILE:
      return with(Kind::kCertificate, "CURLE_SSL_CACERT_BADFILE");
    case CURLE_SSL_INVALIDCERTSTATUS:
      return with(Kind::kCertificate, "CURLE_SSL_INVALIDCERTSTATUS");
    case CURLE_SSL_CONNECT_ERROR:
      return with(Kind::kTls, "CURLE_SSL_CONNECT_ERROR");
    case CURLE_SSL_CIPHER:
      return with(Kind::kTls, "CURLE_SSL_CIPHER");
    case CURLE_TOO_MANY_REDIRECTS:
      return with(Kind::kRedirect, "CURLE_TOO_MANY_REDIRECTS");
    case CURLE_UNSUPPORTED_PROTOCOL:
      return with(Kind::kRedirect, "CURLE_UNSUPPORTED_PROTOCOL");
    case CURLE_URL_MALFORMAT:
      return with(Kind::kBadAddress, "CURLE_URL_MALFORMAT");
    case CURLE_PROXY:
      return with(Kind::kProxyRefused, "CURLE_PROXY");
    case CURLE_OUT_OF_MEMORY:
      return with(Kind::kOther, "CURLE_OUT_OF_MEMORY");
    default:
      return {Kind::kOther, "CURLcode " + std::to_string(static_cast<int>(result))};
  }
}

// What the responses of one thread share. A response is used by the thread that opened it, so
// the share needs no locks; it goes with the thread (ReleaseThreadHttpState, or the thread's end).
class ThreadShare {
 public:
  ThreadShare() : share_(curl_share_init()) {
    for (const curl_lock_data data :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      curl_share_setopt(share_, CURLSHOPT_SHARE, data);
    }
  }
  ~ThreadShare() { curl_share_cleanup(share_); }
  ThreadShare(const ThreadShare&) = delete;
  ThreadShare& operator=(const ThreadShare&) = delete;

  CURLSH* Handle() const { return share_; }

 private:
  CURLSH* share_;
};

thread_local std::unique_ptr<ThreadShare> thread_share;

CURLSH* ThisThreadsShare() {
  if (!thread_share) thread_share = std::make_unique<ThreadShare>();
  return thread_share->Handle();
}

class CurlResponse : public HttpResponse {
 public:
  explicit CurlResponse(const HttpRequest& request)
      : timeouts_(request.timeouts.value_or(GetHttpTimeouts())),
        cancel_(request.cancel),
        floor_(timeouts_.floor_bytes_per_second, timeouts_.floor_window) {
    InitialiseCurlOnce();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    Configure(request);
    curl_multi_add_handle(multi_, easy_);
  }

  ~CurlResponse() override {
    // The easy handle must leave the multi handle before either is cleaned up. The header list
    // goes last because libcurl uses it without copying it.
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }

  // libcurl holds pointers to this object and its error buffer, so it must stay at one address.
  CurlResponse(const CurlResponse&) = delete;
  CurlResponse& operator=(const CurlResponse&) = delete;

  // Drives the transfer until the final answer's headers are in; false when none came.
  bool AwaitAnswer() {
    PumpUntil([this] { return answer_begun_; });
    // An answer that has begun is enough, even if the transfer has failed since: the bytes that
    // came can still be read, and Read reports the failure after them.
    return answer_begun_ || result_ == CURLE_OK;
  }

  // Waits for at least one unread byte, then hands out what is there, up to `count`, so a short
  // read is normal. Only with the buffer empty does it return 0 for a complete body or -1 for a
  // failed one.
  std::int64_t Read(void* buffer, std::size_t count) override {
    PumpUntil([this] { return offset_ < received_.size(); });
    if (offset_ == received_.size()) return result_ == CURLE_OK ? 0 : -1;
    const std::size_t n = std::min(count, received_.size() - offset_);
    std::memcpy(buffer, received_.data() + offset_, n);
    offset_ += n;
    return static_cast<std::int64_t>(n);
  }

  std::optional<std::string> Header(const std::string& name) const override {
    for (const auto& [key, value] : headers_seen_) {
      // With equal lengths the prefix test compares whole names. Of repeated headers the first one
      // wins.
      if (key.size() == name.size() && StartsWithNoCase(key, name)) return value;
    }
    return std::nullopt;
  }

  // This is the status of the latest answer, and 0 before any has come.
  int Status() const override {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
  }

  HttpFailure Failure() const override {
    if (cancelled_) return {.kind = HttpFailure::Kind::kCancelled};
    if (stalled_) {
      return {.kind = HttpFailure::Kind::kStalled, .window = timeouts_.stall};
    }
    if (too_slow_) {
      return {.kind = HttpFailure::Kind::kTooSlow,
              .floor_bytes_per_second = timeouts_.floor_bytes_per_second,
              .window = timeouts_.floor_window};
    }
    HttpFailure failure = Classified(result_);
    failure.text =
        error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(result_));
    // A proxy that refuses the tunnel to an https server ends the transfer as a failed receive.
    long connect_code = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    if (connect_code >= 300) {
      failure.kind = HttpFailure::Kind::kProxyRefused;
      failure.proxy_status = static_cast<int>(connect_code);
    }
    return failure;
  }

  // A 407 answer, which only a proxy gives (to a plain http request it forwards).
  HttpFailure ProxyRefusal() const {
    return {.kind = HttpFailure::Kind::kProxyRefused, .proxy_status = Status()};
  }

 private:
  void Configure(const HttpRequest& request) {
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_SHARE, ThisThreadsShare());
    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, request.agent.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A redirect may keep or raise the protection of the first request, never lower it.
    const bool secure = StartsWithNoCase(request.url, "https:");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(timeouts_.connect.count()));
    if (request.reload) {
      headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
      headers_ = curl_slist_append(headers_, "Pragma: no-cache");
    }
    if (request.range_from > 0 || request.range_to >= 0) {
      const std::string range = "Range: bytes=" + std::to_string(request.range_from) + "-" +
                                (request.range_to >= 0 ? std::to_string(request.range_to) : "");
      headers_ = curl_slist_append(headers_, range.c_str());
      if (!request.if_range.empty()) {
        headers_ = curl_slist_append(headers_, ("If-Range: " + request.if_range).c_str());
      }
    }
    if (headers_ != nullptr) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    // A proxy's answer to CONNECT is no answer of the server's.
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlResponse::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlResponse::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  }

  // Drives the transfer until `ready` or its end. No byte for the stall time while waiting, or
  // bytes below the floor speed, end the transfer like a broken connection. (Measured here rather
  // than with libcurl's speed limit, whose average over several seconds would let a stall run on
  // long after its last byte, and which would count the reader's own pauses against the server.)
  // A cancel is seen between pumps, which wait at most a tenth of a second each.
  template <typename Ready>
  void PumpUntil(const Ready& ready) {
    const auto waiting_since = Clock::now();
    const auto stall = timeouts_.stall;
    while (!ready() && !done_) {
      if (cancel_ != nullptr && cancel_->load()) {
        cancelled_ = true;
        done_ = true;
        result_ = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      const auto pump_started = Clock::now();
      const std::int64_t before = total_received_;
      Pump();
      const bool above_floor = floor_.Note(Clock::now() - pump_started, total_received_ - before);
      if (ready() || done_) break;
      if (Clock::now() - std::max(waiting_since, last_byte_) > stall) {
        stalled_ = true;
      } else if (!above_floor) {
        too_slow_ = true;
      } else {
        continue;
      }
      done_ = true;
      result_ = CURLE_OPERATION_TIMEDOUT;
    }
  }

  // One step: let libcurl do what it can without waiting, collect the result if the transfer is
  // over, then perhaps wait for the network.
  void Pump() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = message->data.result;
      }
    }
    // There is no wait while unread bytes are at hand. The limit of 100 ms returns control to
    // PumpUntil often enough to check the stall time.
    if (!done_ && offset_ == received_.size()) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
  }

  // libcurl passes one whole header line per call, line end included. Returning any other count
  // than it passed would abort the transfer.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self_pointer) {
    auto& self = *static_cast<CurlResponse*>(self_pointer);
    self.last_byte_ = Clock::now();
    const std::string_view line(data, size * count);
    // A status line opens each answer, so the headers of a redirect or interim answer are dropped
    // here.
    if (StartsWithNoCase(line, "HTTP/")) {
      self.headers_seen_.clear();
      self.redirecting_ = false;
    } else if (line == "\r\n" || line == "\n") {
      // An interim answer (100 Continue, 103 Early Hints) comes before the real one.
      long status = 0;
      curl_easy_getinfo(self.easy_, CURLINFO_RESPONSE_CODE, &status);
      // The blank line closes the headers. A 302 with a Location keeps the wait going, as does a
      // 103; a 200 or a 404 ends it.
      self.answer_begun_ = !self.redirecting_ && (status < 100 || status >= 200);
    } else if (const std::size_t colon = line.find(':');
               colon != std::string_view::npos && self.headers_seen_.size() < kMostHeaders) {
      self.headers_seen_.emplace_back(line.substr(0, colon),
                                      TrimmedValue(line.substr(colon + 1), 0));
      if (StartsWithNoCase(line, "Location:")) {
        long status = 0;
        curl_easy_getinfo(self.easy_, CURLINFO_RESPONSE_CODE, &status);
        // Location makes a redirect only with a 3xx status; a 201 may carry one as well and is a
        // final answer.
        self.redirecting_ = status >= 300 && status < 400;
      }
    }
    return size * count;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self_pointer) {
    auto& self = *static_cast<CurlResponse*>(self_pointer);
    self.last_byte_ = Clock::now();
    // Once all is read the buffer starts over, so it does not grow to the size of the body. Unread
    // bytes stay and new ones go behind them.
    if (self.offset_ == self.received_.size()) {
      self.received_.clear();
      self.offset_ = 0;
    }
    self.received_.append(data, size * count);
    self.total_received_ += static_cast<std::int64_t>(size * count);
    self.answer_begun_ = true;
    return size * count;
  }

  HttpTimeouts timeouts_;
  const std::atomic<bool>* cancel_;
  SpeedFloor floor_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string received_;  // body bytes not yet read, from offset_ on
  std::size_t offset_ = 0;
  std::int64_t total_received_ = 0;
  Clock::time_point last_byte_ = Clock::now();
  bool answer_begun_ = false;
  bool redirecting_ = false;
  bool done_ = false;
  bool stalled_ = false;
  bool too_slow_ = false;
  bool cancelled_ = false;
  CURLcode result_ = CURLE_OK;
  char error_[CURL_ERROR_SIZE] = {};
  std::vector<std::pair<std::string, std::string>> headers_seen_;  // of the latest answer
};

}  // namespace

// The thread's connections are closed first: a TLS connection's close still speaks OpenSSL, which
// keeps state per thread.
void ReleaseThreadHttpState() {
  thread_share.reset();
  OPENSSL_thread_stop();
}

std::unique_ptr<HttpResponse> HttpResponse::Open(const HttpRequest& request, HttpFailure* failure) {
  auto response = std::make_unique<CurlResponse>(request);
  if (!response->AwaitAnswer()) {
    if (failure) *failure = response->Failure();
    return nullptr;
  }
  if (response->Status() == 407) {
    if (failure) *failure = response->ProxyRefusal();
    return nullptr;
  }
  return response;
}

}  // namespace tolvane::platform
