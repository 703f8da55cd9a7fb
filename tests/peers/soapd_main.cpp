// trawlix-test-soapd: the loopback search service as a process of its own, for benchmarks and
// manual checks. Prints its port as the first line on stdout, then serves until stdin closes or
// SIGTERM/SIGINT arrives. A line "count" on stdin is answered on stdout with the number of SOAP
// requests received so far, so that a caller can check that a client really made its calls.
//
//   trawlix-test-soapd [--elements N]

#include "peers/LoopbackSoapServer.h"
#include "platform/StopSignals.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr, "usage: trawlix-test-soapd [--elements N]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  int elements = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--elements" && i + 1 < argc) {
      char *end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 0 || value > 1000) return usage();
      elements = static_cast<int>(value);
    } else {
      return usage();
    }
  }

  // Before the server thread starts, so that every thread leaves the signals to the fd.
  const int signalFd = trawlix::StopSignalsToDescriptor();
  if (signalFd < 0) {
    std::perror("signalfd");
    return 1;
  }

  trawlix::test::LoopbackSoapServer server;
  server.setElementsPerAnswer(elements);
  std::printf("%d\n", server.port());
  std::fflush(stdout);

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
          std::printf("%zu\n", server.requests().size());
          std::fflush(stdout);
        }
      }
    }
  }
  ::close(signalFd);
  return 0;
}
