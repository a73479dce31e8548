#pragma once
// nginx on loopback serving a folder, started and ended by the test: the real HTTP server that
// operators put the published tree on, with its own ranges, If-Range and ETags. One port serves
// ranges, a second the same folder without them. Every request goes to its access log. POSIX.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::testing {

class NginxServer {
 public:
  // Where the tests find nginx; empty when it is not installed.
  static std::string Program();

  // Serves `root`; its configuration, logs and temporary files go to `work`.
  NginxServer(const std::filesystem::path& root, const std::filesystem::path& work);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool Running() const { return running_; }
  int Port() const { return port_; }
  int PortWithoutRanges() const { return port_without_ranges_; }
  std::string Url(const std::string& path) const;
  std::string UrlWithoutRanges(const std::string& path) const;

  // One line per request so far: `status "range" "if-range" body-bytes uri`.
  std::vector<std::string> AccessLog() const;

 private:
  std::filesystem::path work_;
  int port_ = 0;
  int port_without_ranges_ = 0;
  pid_t pid_ = 0;
  bool running_ = false;
};

}  // namespace tolvane::testing
