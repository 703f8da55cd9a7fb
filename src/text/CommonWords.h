#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trawlix {

// The name of the common-words file in the program's folder.
inline constexpr const char *kCommonWordsFile = "CommonWords.txt";

// The common-words list as the document window keeps it: each line upper-cased (ASCII letters
// only), stripped of leading and trailing characters of codes 0 to 32, then sorted.
std::vector<std::string> NormalizeCommonWords(std::vector<std::string> lines);

// The lines of a common-words file as they stand; nullopt when it is missing or cannot be read,
// in which case the list keeps what it had.
std::optional<std::vector<std::string>> ReadCommonWordsFile(const std::string &path);

// Where the program's own copy of a data file lies: the "share/trawlix" folder beside the folder
// of the program file, as an installation lays it out (and the build tree copies it).
std::string ShippedDataFile(const std::string &programFolder, const std::string &name);

// Gives a new user the shipped common-words list: copies shipped into programDir when programDir
// has no common-words file yet. The user's own file is never replaced. True when a copy was made;
// a copy that cannot be made leaves things as they were.
bool ProvideCommonWordsFile(const std::string &programDir, const std::string &shipped);

}  // namespace trawlix
