#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trawlix {

// The search term a suggestion line stands for: the text before the first " => " when the line
// holds one, else the whole line.
std::string ClipSuggestion(std::string_view line);

// Whether terms already hold term, with the letters A to Z compared without regard to case and
// blanks (spaces and control characters) at either end left out.
bool HoldsChosenTerm(const std::vector<std::string> &terms, std::string_view term);

// Where term goes in terms kept in order: letters without regard to case first, then by bytes.
std::size_t ChosenTermPosition(const std::vector<std::string> &terms, std::string_view term);

}  // namespace trawlix
