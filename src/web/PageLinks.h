#pragma once

#include "platform/archive/DocumentSnapshot.h"

#include <string>
#include <vector>

namespace trawlix {

// What the links list should become for the document in the browser pane.
struct LinksListUpdate {
  enum class Kind {
    NoDocument,  // nothing, or nothing that is HTML, is loaded: the list stays, the user is told
    NoLinks,     // an HTML page without links: the list stays as it was
    Links,       // the list becomes links
  };
  Kind kind = Kind::NoDocument;
  std::vector<std::string> links;  // the page's link addresses, trimmed, in document order
};

// The links list for a document: every link and image-map area with an address, as the browser
// resolved it, trimmed of blanks and control characters, duplicates kept, in document order.
LinksListUpdate LinksListFor(const DocumentSnapshot *document);

}  // namespace trawlix
