#pragma once

#include <string>
#include <vector>

namespace trawlix {

// trawlix-cli suggest PHRASE: the lines the suggestions window lists for PHRASE, one a line.
int RunSuggestCommand(const std::vector<std::string> &args);

// trawlix-cli sets ITEM[,ITEM...]: the items the suggestions window lists for them, one a line.
int RunSetsCommand(const std::vector<std::string> &args);

}  // namespace trawlix
