// trawlix-cli cull: the document window's word culling for a text on standard input.
#include "platform/files/CommonWordsFile.h"
#include "text/WordCulling.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

int RunCullCommand(const std::vector<std::string> &args) {
  using namespace trawlix;
  std::vector<std::string> common;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--common" && i + 1 < args.size()) {
      // Unlike the window, which goes on without a list it cannot read, a script is told.
      const std::optional<std::vector<std::string>> lines = ReadCommonWordsFile(args[++i]);
      if (!lines) {
        std::cerr << "trawlix-cli: cannot read the common-words file " << args[i] << "\n";
        return 1;
      }
      common = NormalizeCommonWords(*lines);
    } else {
      std::cerr << "trawlix-cli: cull takes only --common FILE, not " << args[i] << "\n";
      return 2;
    }
  }

  // The text goes through in blocks and only its words are kept, each in one bucket of the word
  // order: memory near the size of the text, whatever its size.
  WordCullStream culler(common);
  std::vector<char> block(std::size_t{1} << 20);
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), stdin)) > 0;)
    culler.feed(std::string_view(block.data(), got));
  if (std::ferror(stdin)) {
    std::cerr << "trawlix-cli: cannot read standard input\n";
    return 1;
  }
  block = {};

  std::string out;
  bool written = true;
  const auto flush = [&out, &written] {
    written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && written;
    out.clear();
  };
  culler.finish([&out, &flush](std::string_view word) {
    out += word;
    out += '\n';
    if (out.size() >= (std::size_t{1} << 16)) flush();
  });
  flush();
  if (!written || std::fflush(stdout) != 0) {
    std::cerr << "trawlix-cli: cannot write standard output\n";
    return 1;
  }
  return 0;
}
