#pragma once

#include <string>

namespace trawlix {

// The address of entry in the network module beside the running program, loaded on first use;
// nullptr with the reason in problem when the module or the entry cannot be found.
void *LoadNetworkModuleEntry(const char *entry, std::string &problem);

}  // namespace trawlix
