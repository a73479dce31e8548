#pragma once
// A real HTTP server on 127.0.0.1 (a free port) that serves a folder and can be told, path by path,
// to misbehave. Every misbehaviour ends by itself within a bounded time, and stopping the server
// ends them at once. It writes down every request it gets.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tolvane::testing {

struct RecordedRequest {
  std::string path;  // decoded, as the file name it asks for
  std::string agent;
  std::string cache_control;
  std::string pragma;
};

class TestServer {
 public:
  using Duration = std::chrono::milliseconds;

  explicit TestServer(std::filesystem::path root);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(const std::string& path = "/") const;

  // An answer of `status` with `page`; with `retry_after`, that Retry-After header too.
  void ErrorStatus(const std::string& path, int status, std::string page,
                   std::string retry_after = {});
  // An answer of `status` to any request for a range of the file; the whole file is sent as it is.
  void RefuseRanges(const std::string& path, int status);
  // The file's bytes without a Content-Length (chunked), whole with 200 to a range request too.
  void Chunked(const std::string& path);
  // The file's bytes under a Content-Length larger than the file; then the connection closes.
  void DeclareLength(const std::string& path, std::size_t declared);
  // The file's full Content-Length, but only its first `bytes`; then the connection closes.
  void CutAfter(const std::string& path, std::size_t bytes);
  // The first `bytes` of the file, then nothing for `pause`, then the connection closes.
  void Stall(const std::string& path, std::size_t bytes, Duration pause);
  // The file `bytes_per_tick` at a time, one piece per `tick`.
  void Drip(const std::string& path, std::size_t bytes_per_tick, Duration tick);
  // The file's first `bytes`, then nothing until Release(path), the server stops or a minute has
  // passed; then the rest.
  void Hold(const std::string& path, std::size_t bytes);
  // Lets every held answer of the path go on.
  void Release(const std::string& path);
  // A redirect to `target` (a path on this server, or a whole URL of any scheme); to itself for a
  // loop.
  void Redirect(const std::string& path, std::string target);
  // Bytes without end (chunked), until the server stops or a minute has passed.
  void Endless(const std::string& path);
  // The file as it is again, whatever was set for its path before.
  void Heal(const std::string& path);
  // What was set for the path last holds for its next `requests` requests only; then it heals.
  void OnlyFor(const std::string& path, int requests);

  std::vector<RecordedRequest> Requests() const;

 private:
  struct Behaviour;
  void Handle(const void* request, void* response);
  void Set(const std::string& path, Behaviour behaviour);
  // Sleeps for `pause` or until the server stops; false when it stopped.
  bool Pause(Duration pause);

  std::filesystem::path root_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::string, std::shared_ptr<Behaviour>> behaviours_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace tolvane::testing
