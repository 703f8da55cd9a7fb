#pragma once

#include <string>
#include <vector>

namespace trawlix {

// Completions of phrase from the Suggest service on host, as lines "term => count"; empty when
// the service cannot be reached or answers in another form. Blocks: call it off the
// user-interface thread, with the host read before.
std::vector<std::string> GoogleSuggest(const std::string &host, const std::string &phrase);

// The items that belong with the comma-separated items, from the Sets service on host; empty
// when the service cannot be reached or its page holds none. Blocks: call it off the
// user-interface thread, with the host read before.
std::vector<std::string> GoogleSets(const std::string &host, const std::string &items);

}  // namespace trawlix
