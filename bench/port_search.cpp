// port_search: a search of N results made the way the search driver makes it, one fresh binding
// per request of ten, straight through MakeGoogleSearchPort. It is "our" side of the search
// benchmark without the command-line program around it.
//
//   port_search --endpoint URL [--results N] [--key-file FILE] PHRASE

#include "search/GoogleSearchPort.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: port_search --endpoint URL [--results N] [--key-file FILE] PHRASE\n");
  return 2;
}

std::string readKey(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string key;
  std::getline(in, key);
  while (!key.empty() && (key.back() == '\r' || key.back() == '\n' || key.back() == ' '))
    key.pop_back();
  return key;
}

}  // namespace

int main(int argc, char **argv) {
  std::string endpoint;
  std::string key = "loopback-key";
  std::string phrase;
  int results = 500;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--endpoint" && i + 1 < argc) {
      endpoint = argv[++i];
    } else if (arg == "--results" && i + 1 < argc) {
      results = std::atoi(argv[++i]);
    } else if (arg == "--key-file" && i + 1 < argc) {
      key = readKey(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && phrase.empty()) {
      phrase = arg;
    } else {
      return usage();
    }
  }
  if (endpoint.empty() || results < 10) return usage();

  std::size_t stored = 0;
  const int blocks = results / 10;
  try {
    for (int b = 0; b < blocks; ++b) {
      auto port = trawlix::MakeGoogleSearchPort(false, endpoint, nullptr);
      const auto answer = port->doGoogleSearch(key, phrase, 10 * b, 10, true, "", false, "", "", "");
      stored += std::min<std::size_t>(answer->resultElements.size(), 10);
    }
  } catch (const trawlix::SoapError &error) {
    std::fprintf(stderr, "port_search: %s\n", error.what());
    return 1;
  }
  std::printf("%zu results\n", stored);
  return 0;
}
