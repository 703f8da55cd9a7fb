/*
 * Turns a document snapshot into the links list update.
 */
#include "web/PageLinks.h"

#include "text/Trim.h"

namespace trawlix {

LinksListUpdate LinksListFor(const DocumentSnapshot *document) {
  LinksListUpdate update;
  // A null document keeps the default NoDocument kind with no links.
  if (document == nullptr) return update;
  if (document->links.empty()) {
    update.kind = LinksListUpdate::Kind::NoLinks;
    return update;
  }
  update.kind = LinksListUpdate::Kind::Links;
  update.links.reserve(document->links.size());
  // Each link is trimmed on its own, with duplicates and document order kept.
  for (const std::string &link : document->links) update.links.push_back(TrimBlanks(link));
  return update;
}

}  // namespace trawlix
