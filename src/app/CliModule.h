#pragma once

#include <string>

namespace trawlix {

// The folder that holds trawlix-cli itself, where its modules and the search service lie.
std::string CliProgramFolder();

// The entry point named entry of a module beside trawlix-cli, loaded on demand so that the
// libraries it brings load only for the commands that need them. nullptr with the reason in
// problem when the module or the entry is missing.
void *LoadCliModuleEntry(const char *module, const char *entry, const char *what,
                         std::string &problem);

// An entry of the network module (page fetches and web archives), the same way.
void *LoadNetworkModuleEntry(const char *entry, std::string &problem);

}  // namespace trawlix
