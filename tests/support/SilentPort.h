#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace trawlix::test {

// A port on 127.0.0.1 that takes connections and never says a word: a listening socket that is
// never accepted from. The system completes a client's connection, and the client then waits for
// a greeting that never comes.
class SilentLoopbackPort {
public:
  SilentLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      throw std::runtime_error("no silent loopback port");
    port_ = ntohs(address.sin_port);
  }
  ~SilentLoopbackPort() { ::close(fd_); }
  SilentLoopbackPort(const SilentLoopbackPort &) = delete;
  SilentLoopbackPort &operator=(const SilentLoopbackPort &) = delete;

  int port() const { return port_; }

private:
  int fd_;
  int port_ = 0;
};

}  // namespace trawlix::test
