#include "web/PageLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

using Kind = LinksListUpdate::Kind;
using Links = std::vector<std::string>;

TEST(LinksListFor, NoDocumentNoLinksAndLinks) {
  EXPECT_EQ(LinksListFor(nullptr).kind, Kind::NoDocument);

  DocumentSnapshot page;
  EXPECT_EQ(LinksListFor(&page).kind, Kind::NoLinks);
  EXPECT_TRUE(LinksListFor(&page).links.empty());

  // Document order and duplicates stay; blanks and control characters go from both ends only.
  page.links = {"http://a/x", " \thttp://b/ y\r\n", "http://a/x"};
  const LinksListUpdate update = LinksListFor(&page);
  EXPECT_EQ(update.kind, Kind::Links);
  EXPECT_EQ(update.links, (Links{"http://a/x", "http://b/ y", "http://a/x"}));
}

}  // namespace
}  // namespace trawlix
