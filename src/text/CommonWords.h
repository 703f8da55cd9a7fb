#pragma once

#include <string>
#include <vector>

namespace trawlix {

// The name of the common-words file in the program's folder.
inline constexpr const char *kCommonWordsFile = "CommonWords.txt";

// The common-words list as the document window keeps it: each line upper-cased (ASCII letters
// only), stripped of leading and trailing characters of codes 0 to 32, then sorted.
std::vector<std::string> NormalizeCommonWords(std::vector<std::string> lines);

}  // namespace trawlix
