#include "support/test_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "platform/path.h"
#include "publish/serve/content_type.h"

namespace tolvane::testing {

struct TestServer::Behaviour {
  enum class Kind {
    kStatus,
    kRefuseRanges,
    kChunked,
    kDeclareLength,
    kCutAfter,
    kStall,
    kDrip,
    kHold,
    kRedirect,
    kEndless
  };
  Kind kind;
  int status = 200;
  std::string text{};  // error page or redirect target
  std::string retry_after{};
  std::size_t bytes = 0;
  Duration pause{0};
  int requests_left = -1;  // -1: every request
  bool released = false;   // kHold: the rest may go
};

namespace {

// Bounds an endless answer, so that a client that never gives up still comes to an end.
constexpr auto kLongestMisbehaviour = std::chrono::seconds(60);

// Opening a folder can succeed on POSIX, hence the second test. An empty file gives an empty
// string with `found` true, which tells it from a missing one.
std::string ReadWhole(const std::filesystem::path& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = in.good() && std::filesystem::is_regular_file(path);
  return found ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

}  // namespace

TestServer::TestServer(std::filesystem::path root)
    : root_(std::move(root)), server_(std::make_unique<httplib::Server>()) {
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);
  // One request per connection: a client that pools connections (WinINet does) would otherwise
  // hold a server thread, and the server's stop, for the whole keep-alive time.
  server_->set_keep_alive_max_count(1);
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Handle(&request, &response);
  });
  // Bound before the thread starts, so port_ is set by the time Url can be called.
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The socket already listens, so requests made before the accept loop starts just wait for it.
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only reaches a server that is already running, so wait for it to run.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  {
    // Changed under the mutex: a Pause that has just read stopped_ as false but does not wait yet
    // would otherwise miss the notification.
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_->stop();
  // Waits until the listening call has returned; only then may the members that Handle uses be
  // destroyed.
  listener_.join();
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Puts a new object in place of the path's earlier one, so a limit set by OnlyFor is gone too. An
// answer under way keeps the old object through its shared_ptr.
void TestServer::Set(const std::string& path, Behaviour behaviour) {
  std::lock_guard<std::mutex> lock(mutex_);
  behaviours_[path] = std::make_shared<Behaviour>(std::move(behaviour));
}

// Call it after the setter: `at` throws for a path that has no behaviour. With 2, the next two
// requests meet the behaviour and the third gets the plain file.
void TestServer::OnlyFor(const std::string& path, int requests) {
  std::lock_guard<std::mutex> lock(mutex_);
  behaviours_.at(path)->requests_left = requests;
}

// Does nothing on a path without a behaviour; answers already begun go on as they were.
void TestServer::Heal(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  behaviours_.erase(path);
}

void TestServer::ErrorStatus(const std::string& path, int status, std::string page,
                             std::string retry_after) {
  Set(path, {.kind = Behaviour::Kind::kStatus,
             .status = status,
             .text = std::move(page),
             .retry_after = std::move(retry_after)});
}
void TestServer::RefuseRanges(const std::string& path, int status) {
  Set(path, {.kind = Behaviour::Kind::kRefuseRanges, .status = status});
}
void TestServer::Chunked(const std::string& path) {
  Set(path, {.kind = Behaviour::Kind::kChunked});
}
void TestServer::DeclareLength(const std::string& path, std::size_t declared) {
  Set(path, {.kind = Behaviour::Kind::kDeclareLength, .bytes = declared});
}
void TestServer::CutAfter(const std::string& path, std::size_t bytes) {
  Set(path, {.kind = Behaviour::Kind::kCutAfter, .bytes = bytes});
}
void TestServer::Stall(const std::string& path, std::size_t bytes, Duration pause) {
  Set(path, {.kind = Behaviour::Kind::kStall, .bytes = bytes, .pause = pause});
}
void TestServer::Drip(const std::string& path, std::size_t bytes_per_tick, Duration tick) {
  Set(path, {.kind = Behaviour::Kind::kDrip, .bytes = bytes_per_tick, .pause = tick});
}
void TestServer::Hold(const std::string& path, std::size_t bytes) {
  Set(path, {.kind = Behaviour::Kind::kHold, .bytes = bytes});
}
void TestServer::Release(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviours_.at(path)->released = true;
  }
  stopping_.notify_all();
}
void TestServer::Redirect(const std::string& path, std::string target) {
  Set(path, {.kind = Behaviour::Kind::kRedirect, .status = 302, .text = std::move(target)});
}
void TestServer::Endless(const std::string& path) {
  Set(path, {.kind = Behaviour::Kind::kEndless});
}

std::vector<RecordedRequest> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// True when the whole pause has passed, false once the server is stopping. The mutex is released
// during the wait, so other requests go on. A pause of 0 only asks whether the server is stopping.
bool TestServer::Pause(Duration pause) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stopping_.wait_for(lock, pause, [this] { return stopped_; });
}

void TestServer::Handle(const void* request_pointer, void* response_pointer) {
  const auto& request = *static_cast<const httplib::Request*>(request_pointer);
  auto& response = *static_cast<httplib::Response*>(response_pointer);
  std::shared_ptr<Behaviour> behaviour;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back({request.path, request.get_header_value("User-Agent"),
                         request.get_header_value("Cache-Control"),
                         request.get_header_value("Pragma")});
    if (const auto found = behaviours_.find(request.path); found != behaviours_.end()) {
      behaviour = found->second;
      if (behaviour->requests_left > 0 && --behaviour->requests_left == 0) {
        behaviours_.erase(found);
      }
    }
  }
  using Kind = Behaviour::Kind;
  if (behaviour && behaviour->kind == Kind::kRefuseRanges) {
    if (request.has_header("Range")) {
      response.status = behaviour->status;
      response.set_content("<html><body>ranges refused</body></html>", "text/html");
      return;
    }
    behaviour.reset();  // the whole file is served as it is
  }
  if (behaviour && behaviour->kind == Kind::kStatus) {
    response.status = behaviour->status;
    if (!behaviour->retry_after.empty()) response.set_header("Retry-After", behaviour->retry_after);
    if (request.has_header("Range")) {
      // An error page is sent whole, as web servers do; the library would cut a range out of it.
      response.set_chunked_content_provider(
          "text/html", [page = behaviour->text](std::size_t offset, httplib::DataSink& sink) {
            if (offset == 0 && !page.empty()) sink.write(page.data(), page.size());
            sink.done();
            return true;
          });
      return;
    }
    response.set_content(behaviour->text, "text/html");
    return;
  }
  if (behaviour && behaviour->kind == Kind::kRedirect) {
    const std::string& target = behaviour->text;
    response.set_redirect(target.rfind('/', 0) == 0 ? Url(target) : target, behaviour->status);
    return;
  }
  if (behaviour && behaviour->kind == Kind::kEndless) {
    const auto until = std::chrono::steady_clock::now() + kLongestMisbehaviour;
    response.set_chunked_content_provider(
        "application/octet-stream", [this, until](std::size_t, httplib::DataSink& sink) {
          const std::string block(16384, 'e');
          const bool go_on = std::chrono::steady_clock::now() < until && Pause(Duration(0));
          if (go_on && sink.write(block.data(), block.size())) return true;
          sink.done();
          return false;
        });
    return;
  }

  bool found = false;
  auto body = std::make_shared<std::string>(
      ReadWhole(root_ / platform::FromPlatformName(request.path.substr(1)), found));
  if (!found) {
    response.status = 404;
    response.set_content("<html><body>404 Not Found</body></html>", "text/html");
    return;
  }
  const std::string type(publish::ContentTypeOf(request.path));
  if (!behaviour && body->empty()) {
    response.set_content("", type);
    return;
  }
  if (!behaviour) {
    response.set_content_provider(
        body->size(), type,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body->data() + offset, std::min<std::size_t>(length, 1 << 16));
        });
    return;
  }
  switch (behaviour->kind) {
    case Kind::kChunked:
      response.set_chunked_content_provider(
          "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset < body->size()) {
              return sink.write(body->data() + offset,
                                std::min<std::size_t>(body->size() - offset, 4096));
            }
            sink.done();
            return true;
          });
      return;
    case Kind::kDeclareLength:
    case Kind::kCutAfter:
    case Kind::kStall: {
      const std::size_t declared =
          behaviour->kind == Kind::kDeclareLength ? behaviour->bytes : body->size();
      const std::size_t sent = std::min(
          body->size(), behaviour->kind == Kind::kDeclareLength ? body->size() : behaviour->bytes);
      response.set_content_provider(
          declared, "application/octet-stream",
          [this, body, sent, behaviour](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < sent) return sink.write(body->data() + offset, sent - offset);
            if (behaviour->kind == Kind::kStall) Pause(behaviour->pause);
            return false;  // closes the connection short of the declared length
          });
      return;
    }
    case Kind::kDrip:
      response.set_content_provider(
          body->size(), "application/octet-stream",
          [this, body, behaviour](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (!Pause(behaviour->pause)) return false;
            return sink.write(body->data() + offset,
                              std::min(behaviour->bytes, body->size() - offset));
          });
      return;
    case Kind::kHold:
      response.set_content_provider(
          body->size(), "application/octet-stream",
          [this, body, behaviour](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            const std::size_t held_at = std::min(behaviour->bytes, body->size());
            if (offset < held_at) return sink.write(body->data() + offset, held_at - offset);
            if (offset == held_at) {
              std::unique_lock<std::mutex> lock(mutex_);
              stopping_.wait_for(lock, kLongestMisbehaviour,
                                 [&] { return stopped_ || behaviour->released; });
              if (stopped_) return false;
            }
            return sink.write(body->data() + offset, body->size() - offset);
          });
      return;
    default:
      return;
  }
}

}  // namespace tolvane::testing
