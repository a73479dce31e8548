#include "support/nginx_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/loopback_address.h"

// POSIX leaves this declaration to the program; it hands the test's own environment on to nginx.
extern char** environ;

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

// A port nothing listens on now (the system's next free one).
int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose, and getsockname then fills in the port it chose.
  sockaddr_in address = LoopbackAddress(0);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

// Tests by making a real connection, which is closed at once without sending a request.
bool Listening(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = LoopbackAddress(port);
  const bool connected =
      ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

std::string Configuration(const fs::path& root, const fs::path& work, int port,
                          int port_without_ranges) {
  const std::string w = work.string();
  std::ostringstream text;
  text << "daemon off;\nmaster_process off;\npid " << w << "/nginx.pid;\n"
       << "error_log " << w << "/error.log warn;\n"
       << "events { worker_connections 256; }\n"
       << "http {\n"
       << "  log_format tests '$status \"$http_range\" \"$http_if_range\" $body_bytes_sent "
          "$request_uri $connection';\n"
       << "  access_log " << w << "/access.log tests;\n"
       << "  client_body_temp_path " << w << "/body;\n  proxy_temp_path " << w << "/proxy;\n"
       << "  fastcgi_temp_path " << w << "/fastcgi;\n  uwsgi_temp_path " << w << "/uwsgi;\n"
       << "  scgi_temp_path " << w << "/scgi;\n"
       << "  default_type application/octet-stream;\n"
       << "  server { listen 127.0.0.1:" << port << "; root " << root.string() << "; }\n"
       << "  server { listen 127.0.0.1:" << port_without_ranges << "; root " << root.string()
       << "; max_ranges 0; }\n"
       << "}\n";
  return text.str();
}

}  // namespace

std::string NginxServer::Program() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

NginxServer::NginxServer(const fs::path& root, const fs::path& work) : work_(work) {
  fs::create_directories(work);
  port_ = FreePort();
  port_without_ranges_ = FreePort();
  const fs::path conf = work / "nginx.conf";
  std::ofstream(conf) << Configuration(fs::absolute(root), fs::absolute(work), port_,
                                       port_without_ranges_);
  std::string program = Program();
  // argv needs writable character pointers, so each argument is a named string that lives past the
  // spawn. `-e` gives nginx an error log for the time before it has read the configuration.
  std::string prefix = "-p", prefix_value = work.string() + "/";
  std::string config = "-c", config_value = conf.string();
  std::string error = "-e", error_value = (work / "error.log").string();
  char* argv[] = {program.data(),      prefix.data(), prefix_value.data(), config.data(),
                  config_value.data(), error.data(),  error_value.data(),  nullptr};
  // An empty program name is caught before the spawn. Either failure leaves pid_ at 0 and running_
  // false, so the destructor has nothing to end.
  if (program.empty() || ::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) {
    pid_ = 0;
    return;
  }
  // When the time runs out, running_ stays false but pid_ is kept, so the destructor still ends
  // the child.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (Listening(port_) && Listening(port_without_ranges_)) {
      running_ = true;
      return;
    }
    // This call also reaps the ended child. Its number may then go to another process, so pid_ is
    // cleared to keep the destructor from signalling it.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it could not start
      pid_ = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

NginxServer::~NginxServer() {
  // kill with 0 would signal the test's whole process group.
  if (pid_ == 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::UrlWithoutRanges(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_without_ranges_) + path;
}

// A log that cannot be opened gives an empty list.
std::vector<std::string> NginxServer::AccessLog() const {
  std::vector<std::string> lines;
  std::ifstream in(work_ / "access.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace tolvane::testing
