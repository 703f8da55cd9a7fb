#pragma once

#include "text/CommonWords.h"

#include <optional>
#include <string>
#include <vector>

namespace trawlix {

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
