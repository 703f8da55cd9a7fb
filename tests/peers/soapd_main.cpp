// trawlix-test-soapd: the loopback search service as a process of its own, for benchmarks and
// manual checks. Prints its port as the first line on stdout, then serves until stdin closes or
// SIGTERM/SIGINT arrives. A line "count" on stdin is answered on stdout with the number of SOAP
// requests received so far, so that a caller can check that a client really made its calls.
//
//   trawlix-test-soapd [--elements N]

#include "peers/LoopbackSoapServer.h"
#include "peers/PeerProcess.h"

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
  const int signalFd = trawlix::test::TakeStopSignals();
  if (signalFd < 0) return 1;

  trawlix::test::LoopbackSoapServer server;
  server.setElementsPerAnswer(elements);
  std::printf("%d\n", server.port());
  std::fflush(stdout);

  return trawlix::test::ServeUntilStopped(signalFd, [&] { return server.requests().size(); });
}
