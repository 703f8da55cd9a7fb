#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trawlix::test {

// A port on 127.0.0.1 that nothing listens on: the system hands out a free one and it is given
// back at once.
inline int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace trawlix::test
