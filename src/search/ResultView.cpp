#include "search/ResultView.h"

#include "text/InlineMarkup.h"
#include "text/StripHtml.h"
#include "text/Trim.h"

namespace trawlix {

namespace {
constexpr const char *kLabelStart = "<font color=\"#FF0000\">";
constexpr const char *kLabelEnd = "</font>";

// The value keeps its own emphasis and nothing more: a result's style sheet or layout must not
// take over the record view.
std::string labelled(const char *label, const std::string &value, const char *end) {
  return std::string(kLabelStart) + label + kLabelEnd + InlineFormattingOnly(value) + end;
}
}  // namespace

std::vector<std::string> RecordViewLines(int n, const ResultRecord &entry) {
  std::vector<std::string> lines;
  lines.push_back(std::to_string(n) + ".");
  lines.push_back(labelled("Title: ", entry.title, "<BR><BR>"));
  if (!IsBlankText(entry.summary)) lines.push_back(labelled("Summary: ", entry.summary, "<BR><BR>"));
  lines.push_back(labelled("Snippet: ", entry.snippet, "<BR><BR>"));
  lines.push_back(labelled("Url: ", entry.URL, "<BR>"));
  return lines;
}

std::string ResultCaption(const ResultRecord &entry) {
  return StripHTMLTags(entry.title) + " -- " + StripHTMLTags(entry.snippet);
}

std::string MasterListTitleFromLine(std::string_view textPart) {
  std::string title = TrimBlanks(StripHTMLTags(textPart));
  // "Title : " trims to "Title :"; only the colon goes, the blank before it stays.
  if (!title.empty() && title.back() == ':') title.pop_back();
  return title;
}

int StepForwardCycling(int value, int minimum, int maximum) {
  return value < maximum ? value + 1 : minimum;
}

int StepBackCycling(int value, int minimum, int maximum) {
  return value > minimum ? value - 1 : maximum;
}

int StepForwardStopping(int value, int maximum) { return value < maximum ? value + 1 : maximum; }

}  // namespace trawlix
