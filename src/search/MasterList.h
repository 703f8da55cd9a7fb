#pragma once

#include <string>

namespace trawlix {

// One page on the master list: what the user chose to keep, with a description of their own.
struct MasterListRow {
  std::string title;
  std::string url;
  std::string description;
};

}  // namespace trawlix
