// The POSIX form: a lock (flock) on a file and a Unix-domain socket beside it, both in the user's
// runtime folder, which no other user may write into. The system drops the lock when the holder
// dies, and the next holder binds the socket anew.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/single_instance.h"

namespace tolvane::platform {
namespace {

// $XDG_RUNTIME_DIR, or a folder of this user's own under /tmp: a socket where others may write
// could be taken by them.
std::optional<std::string> RuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    return std::string(runtime);
  }
  const std::string folder = "/tmp/tolvane-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return folder;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::optional<sockaddr_un> SocketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

struct FirstInstance::Impl {
  Descriptor lock;
  Descriptor listener;
  int wake[2] = {-1, -1};
  std::string socket_path;
  std::function<void()> on_asked;
  std::thread listening;

  ~Impl() {
    if (listening.joinable()) {
      const char stop = 0;
      while (::write(wake[1], &stop, 1) < 0 && errno == EINTR) {
      }
      listening.join();
    }
    for (const int end : wake) {
      if (end >= 0) ::close(end);
    }
    // Only the holder removes the socket: the lock is still held here.
    if (!socket_path.empty()) ::unlink(socket_path.c_str());
  }

  // Each connection is one request; what it carries does not matter.
  void Listen() {
    pollfd waits[2] = {{listener.get(), POLLIN, 0}, {wake[0], POLLIN, 0}};
    for (;;) {
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents != 0) return;
      const Descriptor connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection.get() >= 0) on_asked();
    }
  }

  void StartListening(const std::string& path) {
    const auto address = SocketAddress(path);
    if (!address || ::pipe2(wake, O_CLOEXEC) != 0) return;
    ::unlink(path.c_str());  // the socket of a holder that died
    listener.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
            0 ||
        ::listen(listener.get(), 8) != 0) {
      return;
    }
    socket_path = path;
    listening = std::thread([this] { Listen(); });
  }
};

FirstInstance::FirstInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FirstInstance::~FirstInstance() = default;

std::unique_ptr<FirstInstance> FirstInstance::Claim(const std::string& name,
                                                    std::function<void()> on_asked) {
  auto impl = std::make_unique<Impl>();
  impl->on_asked = std::move(on_asked);
  const std::optional<std::string> folder = RuntimeFolder();
  // Without a place of this user's own the launcher runs as before: alone, as far as it knows.
  if (!folder) return std::make_unique<FirstInstance>(std::move(impl));
  const std::string base = *folder + "/tolvane-" + name;
  impl->lock.Reset(
      ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (impl->lock.get() < 0) return std::make_unique<FirstInstance>(std::move(impl));
  if (::flock(impl->lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return nullptr;
    return std::make_unique<FirstInstance>(std::move(impl));  // a folder without locks, as above
  }
  // A socket that cannot be made only costs the later launchers their answer.
  impl->StartListening(base + ".sock");
  return std::make_unique<FirstInstance>(std::move(impl));
}

bool AskFirstInstanceToShow(const std::string& name) {
  const std::optional<std::string> folder = RuntimeFolder();
  if (!folder) return false;
  const auto address = SocketAddress(*folder + "/tolvane-" + name + ".sock");
  if (!address) return false;
  // The holder binds its socket right after it takes the lock; a few seconds cover a busy machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    const Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.get() >= 0 &&
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address),
                  sizeof *address) == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

}  // namespace tolvane::platform
