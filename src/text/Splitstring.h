#pragma once

#include <string>
#include <string_view>

namespace trawlix {

// A line of the result lists taken apart: the text before the address, and the address to the
// end of the line. Both keep every character of the line, case and blanks included.
struct SplitLine {
  std::string text;
  std::string address;
};

// Splits a result line ("title : URL") where its address starts. The address is looked for only
// after the line's last " : " (in the whole line when it has none): at the first "file://" there,
// else at the first "http:/", "https:/" or "trawlix-doc:" (a document of the local search
// service), found whatever their letter case. A line without such an address gives two empty
// parts.
SplitLine Splitstring(std::string_view line);

// Whether text names a web page: it holds "http:/" or "https:/", whatever their letter case.
bool IsWebAddress(std::string_view text);

}  // namespace trawlix
