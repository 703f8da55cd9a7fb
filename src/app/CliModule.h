#pragma once

#include <string>

namespace trawlix {

// The folder that holds trawlix-cli itself, where the search service lies.
std::string CliProgramFolder();

// The entry point named entry of a module of trawlix-cli's, loaded on demand so that the
// libraries it brings load only for the commands that need them. The module is looked for in
// ../lib/trawlix beside trawlix-cli's folder (installed: PREFIX/bin and PREFIX/lib/trawlix), then
// beside trawlix-cli (the build tree). nullptr with the reason in problem when the module or the
// entry is missing.
void *LoadCliModuleEntry(const char *module, const char *entry, const char *what,
                         std::string &problem);

// An entry of the network module (page fetches and web archives), the same way.
void *LoadNetworkModuleEntry(const char *entry, std::string &problem);

}  // namespace trawlix
