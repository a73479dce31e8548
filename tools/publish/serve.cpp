#include "publish/serve.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/path.h"
#include "util/misc.h"

namespace tolvane::publish {
namespace {

bool SafeRequestPath(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
  // No published name holds a colon; on Windows one could name a drive outside the tree.
  if (path.find(':') != std::string::npos) return false;
  // Only a whole part equal to ".." is refused: "/a/../b" fails, while "/a/..b" passes.
  for (const std::string& part : SplitFields(path, "/\\")) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

TreeServer::TreeServer(std::filesystem::path root, int port)
    : root_(std::move(root)), server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    const std::filesystem::path file = root_ / platform::FromPlatformName(request.path.substr(1));
    if (!SafeRequestPath(request.path) || !std::filesystem::is_regular_file(file)) {
      response.status = 404;
      response.set_content("Not found\n", "text/plain");
      return;
    }
    auto handle = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!*handle) {
      response.status = 403;
      response.set_content("Forbidden\n", "text/plain");
      return;
    }
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
    // The provider below counts a read of no bytes as a failure, so an empty file is answered
    // here.
    if (size == 0) {
      response.set_content("", "application/octet-stream");
      return;
    }
    response.set_content_provider(
        size, "application/octet-stream",
        [handle](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[1 << 16];
          // The library calls this repeatedly, at most 64 KiB being sent each time. A read that
          // ran into the end leaves the stream failed, and seekg would then fail as well.
          handle->clear();
          if (!handle->seekg(static_cast<std::streamoff>(offset))) return false;
          handle->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
          const auto got = static_cast<std::size_t>(handle->gcount());
          return got > 0 && sink.write(buffer, got);
        });
  });
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1") : port;
  if (port != 0 && !server_->bind_to_port("127.0.0.1", port)) port_ = -1;
  if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only reaches a server that is already running, so wait for it to run.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TreeServer::~TreeServer() {
  // This makes listen_after_bind return; without it the join would wait forever.
  server_->stop();
  listener_.join();
}

}  // namespace tolvane::publish
