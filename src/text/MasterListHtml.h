#pragma once

#include "text/MasterListRow.h"

#include <string>
#include <vector>

namespace trawlix {

// What the user chooses for a page of links: its title, the HTML font size of the heading and the
// heading's colour.
struct PageData {
  std::string title;
  int size = 6;             // 1 to 7
  unsigned rgb = 0x000000;  // 0xRRGGBB
};

// rgb as six upper-case hexadecimal digits, red first: 0x00FF00 gives "00FF00".
std::string HtmlColorDigits(unsigned rgb);

// The heading line both outputs start their content with.
std::string MasterListHeadingLine(const PageData &page);

// The lines of the complete page of links, in list order; each row's title, address and
// description escaped. A row that keeps a document of the local search service (trawlix-doc:)
// links to the file:// address the document stands for, in this and the fragment.
std::vector<std::string> MasterListPageLines(const std::vector<MasterListRow> &rows,
                                             const PageData &page);

// The lines of the fragment for pasting into another page.
std::vector<std::string> MasterListFragmentLines(const std::vector<MasterListRow> &rows,
                                                 const PageData &page);

// The lines as one text, each line followed by CR LF.
std::string JoinCrLf(const std::vector<std::string> &lines);

}  // namespace trawlix
