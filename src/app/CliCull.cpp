// trawlix-cli cull: the document window's word culling for a text on standard input.
#include "text/CommonWords.h"
#include "text/WordCulling.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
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

  std::string text;
  char block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, stdin)) > 0;) text.append(block, got);
  if (std::ferror(stdin)) {
    std::cerr << "trawlix-cli: cannot read standard input\n";
    return 1;
  }

  CulledWordList list;
  WordCuller culler(std::move(text), common, list);
  culler.runToEnd();
  list.insertWords(culler.takeNewWords());
  std::string out;
  for (const CulledWord &entry : list) {
    out += entry.word;
    out += '\n';
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::cerr << "trawlix-cli: cannot write standard output\n";
    return 1;
  }
  return 0;
}
