#include "publish/serve/serve.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/file_handle.h"
#include "platform/path.h"
#include "publish/serve/content_type.h"

namespace tolvane::publish {
namespace {

// Only names the publisher could have written: "/" and folders and a file, each part non-empty,
// no "." or "..", no backslash, colon or control byte (a drive, another root, a cut name).
bool SafeRequestPath(const std::string& path) {
  if (path.size() < 2 || path.front() != '/') return false;
  std::size_t begin = 1;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + begin, end - begin);
    if (part.empty() || part == "." || part == "..") return false;
    for (const char c : part) {
      if (static_cast<unsigned char>(c) < 32 || c == '\\' || c == ':') return false;
    }
    begin = end + 1;
  }
  return true;
}

// The file inside the tree that a safe path names, and nothing outside it (a link included).
std::optional<std::filesystem::path> FileInTree(const std::filesystem::path& root,
                                                const std::string& path) {
  if (!SafeRequestPath(path)) return std::nullopt;
  std::error_code error;
  const std::filesystem::path tree = std::filesystem::canonical(root, error);
  if (error) return std::nullopt;
  const std::filesystem::path file =
      std::filesystem::canonical(root / platform::FromPlatformName(path.substr(1)), error);
  if (error || !std::filesystem::is_regular_file(file)) return std::nullopt;
  const auto [tree_end, file_at] =
      std::mismatch(tree.begin(), tree.end(), file.begin(), file.end());
  if (tree_end != tree.end()) return std::nullopt;
  return file;
}

// The body's bytes as sent: of the ranges asked for when the answer is partial, none for HEAD.
std::size_t BytesSent(const httplib::Request& request, const httplib::Response& response) {
  if (request.method == "HEAD") return 0;
  const std::size_t size = response.body.empty() ? response.content_length_ : response.body.size();
  if (response.status != 206) return size;
  std::size_t sent = 0;
  for (const auto& [first, last] : request.ranges) {
    const auto end = last < 0 ? size : std::min(size, static_cast<std::size_t>(last) + 1);
    const auto begin = first < 0 ? size - std::min(size, static_cast<std::size_t>(last))
                                 : static_cast<std::size_t>(first);
    sent += end > begin ? end - begin : 0;
  }
  return sent;
}

std::string LogLine(const httplib::Request& request, const httplib::Response& response) {
  std::string target = request.target;
  for (char& c : target) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return request.method + " " + target + " " + std::to_string(response.status) + " " +
         std::to_string(BytesSent(request, response));
}

}  // namespace

TreeServer::TreeServer(std::filesystem::path root, int port, RequestLog log)
    : root_(std::move(root)), server_(std::make_unique<httplib::Server>()), log_(std::move(log)) {
  if (log_) {
    server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
      const std::string line = LogLine(request, response);
      const std::lock_guard lock(log_lock_);
      log_(line);
    });
  }
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    const std::optional<std::filesystem::path> found = FileInTree(root_, request.path);
    if (!found) {
      response.status = 404;
      response.set_content("Not found\n", "text/plain");
      return;
    }
    const std::filesystem::path& file = *found;
    auto handle = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!*handle) {
      response.status = 403;
      response.set_content("Forbidden\n", "text/plain");
      return;
    }
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
    const std::string type = ContentTypeOf(file, *handle);
    if (size == 0) {
      response.set_content("", type);
      return;
    }
    response.set_content_provider(
        size, type, [handle](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[1 << 16];
          handle->clear();
          if (!handle->seekg(static_cast<std::streamoff>(offset))) return false;
          handle->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
          const auto got = static_cast<std::size_t>(handle->gcount());
          return got > 0 && sink.write(buffer, got);
        });
  });
  // The library's default on Linux lets a second server take the same port beside the first
  // (SO_REUSEPORT), each then answering some of the requests: a port already served is refused.
  server_->set_socket_options([](socket_t socket) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
#else
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1") : port;
  if (port != 0 && !server_->bind_to_port("127.0.0.1", port)) port_ = -1;
  if (port_ <= 0) {
    // The socket's own code, read before anything else can overwrite it.
    const int code = platform::LastErrorCode();
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                             platform::ErrorMessage(code));
  }
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only reaches a server that is already running, so wait for it to run.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TreeServer::~TreeServer() {
  server_->stop();
  listener_.join();
}

}  // namespace tolvane::publish
