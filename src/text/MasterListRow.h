#pragma once

#include <cstdint>
#include <string>

namespace trawlix {

// One page on the master list: what the user chose to keep, with a description of their own. Plain
// data, so that the list's exports and imports are written without the list that stores it.
struct MasterListRow {
  std::string title;
  std::string url;
  std::string description;
  // When the row was added, in seconds since 1970 (UTC); 0 when not known (rows kept before the
  // time was recorded). Exports give it as the date the page was accessed.
  std::int64_t added = 0;
  // The name (without folder) of the row's kept copy of the page; set when the row is added.
  std::string copyName = {};
  // When the kept copy was taken, in seconds since 1970; 0 while there is none.
  std::int64_t keptAt = 0;

  // The same entry as the user sees it: title, address and description. When it was added and
  // whether a copy is kept do not make two entries different.
  bool operator==(const MasterListRow &other) const {
    return title == other.title && url == other.url && description == other.description;
  }
};

}  // namespace trawlix
