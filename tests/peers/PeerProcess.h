#pragma once

// A loopback peer as a process of its own, for benchmarks and manual checks: it serves until its
// standard input closes or SIGTERM/SIGINT arrives, and answers each line "count" on stdin with a
// number on stdout, so that a caller can check that a client really made its calls.

#include "platform/wire/StopSignals.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace trawlix::test {

// Takes SIGTERM and SIGINT to a descriptor; call before any server thread starts, so that every
// thread leaves those signals to it. -1 (with a message on stderr) when it cannot.
inline int TakeStopSignals() {
  const int signalFd = StopSignalsToDescriptor();
  if (signalFd < 0) std::perror("signalfd");
  return signalFd;
}

// Serves "count" lines until stdin closes or a stop signal arrives on signalFd, which it closes.
// count() gives the number printed.
template <typename Count> int ServeUntilStopped(int signalFd, Count count) {
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}};
  std::string pending;
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("poll");
      break;
    }
    if (watched[1].revents != 0) break;
    if (watched[0].revents != 0) {
      char buffer[256];
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // stdin closed
      pending.append(buffer, static_cast<std::size_t>(got));
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line == "count") {
          std::printf("%lld\n", static_cast<long long>(count()));
          std::fflush(stdout);
        }
      }
    }
  }
  ::close(signalFd);
  return 0;
}

}  // namespace trawlix::test
