#pragma once
// What the POSIX test servers and relays share: a socket closed with its owner, a listener on a
// free loopback port, a connection to a loopback port, and a send that writes all it is given.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

#include "support/loopback_address.h"

namespace tolvane::testing {

class Socket {
 public:
  explicit Socket(int descriptor = -1) : descriptor_(descriptor) {}
  ~Socket() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

// A socket listening on 127.0.0.1 at a port the system chose, which `port` is set to.
inline int ListenOnLoopback(int backlog, int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(0);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, backlog);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

// A socket connected to 127.0.0.1:`port`; -1 when nothing took the connection.
inline int ConnectToLoopback(int port) {
  const int connected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(connected, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return connected;
  }
  ::close(connected);
  return -1;
}

// False once the peer is gone.
inline bool SendAll(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace tolvane::testing
