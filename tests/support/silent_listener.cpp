/*
 * Listens on a loopback port that the system picks and never calls accept, so a client connects
 * through the backlog and then waits for an answer. ClosedPortUrl makes such a listener only to
 * learn a port number.
 */
#include "support/silent_listener.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tolvane::testing {
namespace {

#ifdef _WIN32
using SocketLength = int;
void CloseSocket(std::uintptr_t socket) { ::closesocket(static_cast<SOCKET>(socket)); }
struct WinsockStarted {
  WinsockStarted() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockStarted() { ::WSACleanup(); }
};
#else
using SocketLength = socklen_t;
void CloseSocket(std::uintptr_t socket) { ::close(static_cast<int>(socket)); }
struct WinsockStarted {};
#endif

}  // namespace

SilentListener::SilentListener() {
  // Static, so that Winsock starts once, before the first socket is made, and stays up until the
  // program ends.
  [[maybe_unused]] static WinsockStarted winsock;
  const auto handle = ::socket(AF_INET, SOCK_STREAM, 0);
  // This integer type holds a Windows SOCKET as well as a POSIX descriptor.
  socket_ = static_cast<std::uintptr_t>(handle);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(handle, 16);
  SocketLength length = sizeof address;
  ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { CloseSocket(socket_); }

std::string ClosedPortUrl() {
  SilentListener taken;  // the port is free again once this goes
  return taken.Url();
}

}  // namespace tolvane::testing
