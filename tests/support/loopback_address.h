#pragma once
// 127.0.0.1 and a port as the socket calls take it, for the POSIX test servers and proxy.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace tolvane::testing {

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace tolvane::testing
