#include "text/MasterListHtml.h"

#include "text/DocumentScheme.h"
#include "text/HtmlEscape.h"
#include "text/Trim.h"

#include <cstdio>

namespace trawlix {

namespace {

// A row's title as the outputs show it: bold with its first letter a-z in capitals, or
// "[no title]" when nothing but blanks is stored.
std::string titleText(const std::string &title) {
  if (IsBlankText(title)) return "[no title]";
  std::string shown = title;
  if (shown[0] >= 'a' && shown[0] <= 'z') shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
  return "<b>" + EscapeHtml(shown) + "</b>";
}

// The row's description trimmed and escaped; empty when there is none worth a line.
std::string descriptionText(const std::string &description) {
  return EscapeHtml(TrimBlanks(description));
}

// A row's address as the outputs link it, escaped. A document of the local search service links
// to the file it stands for: the page is read in other browsers too, where only that leads there.
std::string linkedAddress(const std::string &url) {
  const std::optional<std::string> wrapped = WrappedAddress(url);
  return EscapeHtml(wrapped && wrapped->starts_with("file://") ? *wrapped : url);
}

}  // namespace

std::string HtmlColorDigits(unsigned rgb) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06X", rgb & 0xFFFFFFu);
  return digits;
}

std::string MasterListHeadingLine(const PageData &page) {
  const std::string title = EscapeHtml(page.title);
  return "<font face=\"Arial\"  size=\"" + std::to_string(page.size) + "\" color=\"#" +
         HtmlColorDigits(page.rgb) + "\">" + title + "</font></font><p>";
}

std::vector<std::string> MasterListPageLines(const std::vector<MasterListRow> &rows,
                                             const PageData &page) {
  std::vector<std::string> lines{"<html>", "<head>",
                                 "<TITLE>" + EscapeHtml(page.title) + "</TITLE>", "</head>",
                                 "<body>", MasterListHeadingLine(page)};
  lines.reserve(lines.size() + rows.size() * 5 + 2);
  for (const MasterListRow &row : rows) {
    lines.push_back(titleText(row.title) + "<br>");
    if (std::string d = descriptionText(row.description); !d.empty()) {
      lines.push_back(std::move(d));
      lines.push_back("<br>");
    }
    const std::string url = linkedAddress(row.url);
    lines.push_back("<A HREF=\"" + url + "\">" + url + "</A><br>");
    lines.push_back("<br>");
  }
  lines.push_back("</body>");
  lines.push_back("</html>");
  return lines;
}

std::vector<std::string> MasterListFragmentLines(const std::vector<MasterListRow> &rows,
                                                 const PageData &page) {
  std::vector<std::string> lines{MasterListHeadingLine(page)};
  lines.reserve(rows.size() * 4 + 2);
  for (const MasterListRow &row : rows) {
    lines.push_back(titleText(row.title));
    if (std::string d = descriptionText(row.description); !d.empty()) lines.push_back(std::move(d));
    const std::string url = linkedAddress(row.url);
    lines.push_back("<A HREF= \"" + url + "\">" + url);
    lines.push_back("</A> <br>");
  }
  lines.push_back("<br>");
  return lines;
}

std::string JoinCrLf(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace trawlix
