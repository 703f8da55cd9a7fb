#pragma once

#include <string>
#include <vector>

namespace trawlix {

// Splits text into lines as the program's text files are read: CR, LF and CR LF all end a line; a
// line break at the very end adds no empty line. Lines that are not UTF-8 were written in an older
// 8-bit encoding and are read as Latin-1.
std::vector<std::string> SplitTextLines(const std::string &text);

// text with each CR and LF turned into a space, for a value that must stay on one line (a mail
// header, a key=value line of a settings file), where a line break would start another.
std::string ToOneLine(std::string text);

}  // namespace trawlix
