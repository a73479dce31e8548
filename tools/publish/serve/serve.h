#pragma once
// Serves a published tree on 127.0.0.1 for local trials: every file by the exact bytes of its
// request path. Not for production, where any static web server or CDN serves the tree.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tolvane::publish {

// A line for each request answered: "METHOD TARGET STATUS BYTES", the target as the client sent
// it (control bytes shown as '?') and the bytes of the body sent. Called on the server's threads,
// one at a time.
using RequestLog = std::function<void(const std::string& line)>;

class TreeServer {
 public:
  // Listens on `port` (0: any free port) and serves until destroyed.
  TreeServer(std::filesystem::path root, int port, RequestLog log = {});
  ~TreeServer();
  TreeServer(const TreeServer&) = delete;
  TreeServer& operator=(const TreeServer&) = delete;

  int Port() const { return port_; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<httplib::Server> server_;
  RequestLog log_;
  std::mutex log_lock_;
  std::thread listener_;
  int port_ = 0;
};

}  // namespace tolvane::publish
