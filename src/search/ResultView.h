#pragma once

#include "search/ResultsStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace trawlix {

// The lines of the record view for entry n: its number, then title, summary (left out when it is
// blank), snippet and URL, each behind a red label. The entry's markup is inserted as it is, so
// bold and the like in a title take effect.
std::vector<std::string> RecordViewLines(int n, const ResultRecord &entry);

// The main window's caption for an entry on view: plain title, " -- ", plain snippet.
std::string ResultCaption(const ResultRecord &entry);

// The title "Add page to Master List" takes from the text part of a result line: plain text,
// trimmed, and without the colon that the line's " : " separator leaves at its end.
std::string MasterListTitleFromLine(std::string_view textPart);

// One step along a slider's range. The arrows cycle: past the maximum comes the minimum, before
// the minimum the maximum. The image button that opens the next result stops at the maximum.
int StepForwardCycling(int value, int minimum, int maximum);
int StepBackCycling(int value, int minimum, int maximum);
int StepForwardStopping(int value, int maximum);

}  // namespace trawlix
