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

// Splits a result line ("title : URL") where its address starts: at the first "file://", else at
// the first "http:/", either found whatever its letter case. A line holding neither gives two
// empty parts; so does one whose only address is https, whose scheme does not hold "http:/".
SplitLine Splitstring(std::string_view line);

}  // namespace trawlix
