// websource_peer: one scripted web search engine on loopback, in the format of SearXNG, YaCy or
// an OpenSearch engine, for benchmarks and manual runs. Prints its port as the first line on
// stdout and the source as the service takes it ("searxng:http://127.0.0.1:PORT") as the second,
// then serves until stdin closes or SIGTERM/SIGINT arrives. Every query gets N numbered results.
// A line "count" on stdin is answered with the number of result pages served so far.
//
//   websource_peer searxng|yacy|opensearch|opensearch-atom [--results N] [--page-sizes A,B,...]

#include "peers/WebSourcePeers.h"
#include "peers/PeerProcess.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr, "usage: websource_peer searxng|yacy|opensearch|opensearch-atom "
                       "[--results N] [--page-sizes A,B,...]\n");
  return 2;
}

bool number(const char *text, long low, long high, long &out) {
  char *end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char **argv) {
  using trawlix::test::WebFormat;
  if (argc < 2) return usage();
  const std::string kind = argv[1];
  WebFormat format;
  if (kind == "searxng")
    format = WebFormat::SearXNG;
  else if (kind == "yacy")
    format = WebFormat::YaCy;
  else if (kind == "opensearch")
    format = WebFormat::OpenSearchRss;
  else if (kind == "opensearch-atom")
    format = WebFormat::OpenSearchAtom;
  else
    return usage();
  long results = 100;
  std::vector<int> pageSizes;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--results" && i + 1 < argc) {
      if (!number(argv[++i], 0, 100000, results)) return usage();
    } else if (arg == "--page-sizes" && i + 1 < argc) {
      std::string list = argv[++i];
      for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        long size = 0;
        if (!number(list.substr(at, end - at).c_str(), 1, 1000, size)) return usage();
        pageSizes.push_back(static_cast<int>(size));
        at = end + 1;
      }
    } else {
      return usage();
    }
  }

  // Before the server's threads start, so that every thread leaves the signals to the fd.
  const int signalFd = trawlix::test::TakeStopSignals();
  if (signalFd < 0) return 1;

  trawlix::test::WebSourcePeer peer(format);
  peer.setAnyQuery(static_cast<int>(results));
  if (!pageSizes.empty()) peer.setPageSizes(pageSizes);
  std::printf("%d\n%s\n", peer.server().port(), peer.entry().c_str());
  std::fflush(stdout);

  return trawlix::test::ServeUntilStopped(signalFd, [&] { return peer.resultRequests(); });
}
