/*
 * Checks the helpers that turn a list of rows (title, address, description) and a PageData heading
 * into a complete HTML page or a shorter fragment, each as a vector of lines, and JoinCrLf, which
 * joins such lines for writing. Both outputs share the heading line from MasterListHeadingLine and
 * differ in how each row's link is split and closed. A parameterised suite slices out the lines of
 * one row, so each formatting rule is checked once against both outputs. Other tests cover local
 * document addresses, the heading's size and colour, row order and line endings.
 */
#include "text/MasterListHtml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

using Lines = std::vector<std::string>;

// The heading that myLinks() gives: size 6, colour 0x000000 written as six digits, then the title.
const std::string kHeading =
    "<font face=\"Arial\"  size=\"6\" color=\"#000000\">My Links</font></font><p>";
const std::string kUrl = "http://example.test/home";

// PageData is given as title, font size and colour, in that order, as the heading test below
// confirms.
PageData myLinks() { return PageData{"My Links", 6, 0x000000}; }

TEST(MasterListHtml, OnePageMakesTheElevenLinePage) {
  // Six opening lines up to and including the heading, three lines for this row (title, link,
  // blank line) and two closing lines: 6 + 3 + 2 = 11. The title "home" comes out as "Home".
  const Lines expected{"<html>",
                       "<head>",
                       "<TITLE>My Links</TITLE>",
                       "</head>",
                       "<body>",
                       kHeading,
                       "<b>Home</b><br>",
                       "<A HREF=\"" + kUrl + "\">" + kUrl + "</A><br>",
                       "<br>",
                       "</body>",
                       "</html>"};
  EXPECT_EQ(MasterListPageLines({{"home", kUrl, ""}}, myLinks()), expected);
}

TEST(MasterListHtml, OnePageMakesTheFiveLineFragment) {
  // No html wrapper: the heading, then for the row its title, the opening link with the address as
  // its text, and "</A> <br>" on a line of its own, then one closing "<br>".
  const Lines expected{kHeading, "<b>Home</b>", "<A HREF= \"" + kUrl + "\">" + kUrl, "</A> <br>",
                       "<br>"};
  EXPECT_EQ(MasterListFragmentLines({{"home", kUrl, ""}}, myLinks()), expected);
}

// How one row is written: the lines between the heading and the end, in each output.
struct RowCase {
  // Used by the name generator of the instantiation below as the test's name, so each must be a
  // unique identifier.
  const char *name;
  MasterListRow row;
  // The lines after the heading and before "</body>", the row's trailing "<br>" included.
  Lines page;
  // The lines after the heading and before the fragment's final "<br>".
  Lines fragment;
};

class MasterListRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(MasterListRowTest, RowLines) {
  const RowCase &c = GetParam();
  Lines page = MasterListPageLines({c.row}, myLinks());
  // Six lines come before any row and two after it, so at least 8 lines keep the slicing below in
  // range.
  ASSERT_GE(page.size(), 8u);
  // Skips html, head, TITLE, /head, body and the heading, and drops /body and /html.
  EXPECT_EQ(Lines(page.begin() + 6, page.end() - 2), c.page);
  Lines fragment = MasterListFragmentLines({c.row}, myLinks());
  // Drops the heading at the front and the single closing "<br>" at the end.
  EXPECT_EQ(Lines(fragment.begin() + 1, fragment.end() - 1), c.fragment);
}

// The page's link line for a row whose address is "u" and which has no description.
const char *kLink = "<A HREF=\"u\">u</A><br>";
// In the fragment the link is left open here and closed on the next line.
const char *kFragmentLink = "<A HREF= \"u\">u";

// From the cases: a title that is empty or only blanks and tabs becomes an unbolded "[no title]".
// Otherwise only a first letter a to z is raised to upper case, so a digit, a leading blank or a
// non-ASCII first byte leaves the title as it is. A description is trimmed and gets its own line,
// and one that trims to nothing adds no line. Titles, descriptions and addresses are HTML-escaped.
INSTANTIATE_TEST_SUITE_P(
    Rows, MasterListRowTest,
    ::testing::Values(
        RowCase{"EmptyTitle", {"", "u", ""}, {"[no title]<br>", kLink, "<br>"},
                {"[no title]", kFragmentLink, "</A> <br>"}},
        RowCase{"BlankTitle", {" \t ", "u", ""}, {"[no title]<br>", kLink, "<br>"},
                {"[no title]", kFragmentLink, "</A> <br>"}},
        RowCase{"DigitFirst", {"9 lives", "u", ""}, {"<b>9 lives</b><br>", kLink, "<br>"},
                {"<b>9 lives</b>", kFragmentLink, "</A> <br>"}},
        RowCase{"BlankFirstKept", {" home", "u", ""}, {"<b> home</b><br>", kLink, "<br>"},
                {"<b> home</b>", kFragmentLink, "</A> <br>"}},
        RowCase{"OnlyAtoZUpperCased", {"\xc3\xa9t\xc3\xa9", "u", ""},
                {"<b>\xc3\xa9t\xc3\xa9</b><br>", kLink, "<br>"},
                {"<b>\xc3\xa9t\xc3\xa9</b>", kFragmentLink, "</A> <br>"}},
        RowCase{"DescriptionTrimmed", {"t", "u", "  about this \r\n"},
                {"<b>T</b><br>", "about this", "<br>", kLink, "<br>"},
                {"<b>T</b>", "about this", kFragmentLink, "</A> <br>"}},
        RowCase{"BlankDescriptionLeftOut", {"t", "u", " \t\r\n"}, {"<b>T</b><br>", kLink, "<br>"},
                {"<b>T</b>", kFragmentLink, "</A> <br>"}},
        RowCase{"EmptyUrl", {"t", "", ""}, {"<b>T</b><br>", "<A HREF=\"\"></A><br>", "<br>"},
                {"<b>T</b>", "<A HREF= \"\">", "</A> <br>"}},
        // Outside text is shown as text and cannot end an attribute or open a tag.
        RowCase{"MarkupEscaped",
                {"<img src=x onerror=\"alert(1)\">", "http://x/?a=1&b=\"2\"", "<script>"},
                {"<b>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</b><br>", "&lt;script&gt;",
                 "<br>",
                 "<A HREF=\"http://x/?a=1&amp;b=&quot;2&quot;\">http://x/?a=1&amp;b=&quot;2&quot;"
                 "</A><br>",
                 "<br>"},
                {"<b>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</b>", "&lt;script&gt;",
                 "<A HREF= \"http://x/?a=1&amp;b=&quot;2&quot;\">http://x/?a=1&amp;b=&quot;2&quot;",
                 "</A> <br>"}}),
    [](const ::testing::TestParamInfo<RowCase> &p) { return p.param.name; });

// The page is opened in other browsers too, where only the file itself leads to a document of the
// local search service; other addresses are written as the list keeps them.
TEST(MasterListHtml, ALocalServiceDocumentLinksToItsFile) {
  // kept is the address as the list stores it; linked is what must appear both in the href and as
  // the link text.
  const struct {
    const char *kept;
    const char *linked;
  } cases[] = {
      {"trawlix-doc:?u=file%3A///usr/share/doc/a%2520b/changelog.Debian.gz",
       "file:///usr/share/doc/a%20b/changelog.Debian.gz"},
      {"trawlix-doc:?u=file%3A///a%26b%22.gz", "file:///a&amp;b&quot;.gz"},
      {"trawlix-doc:?u=http%3A%2F%2Fexample.test%2F", "trawlix-doc:?u=http%3A%2F%2Fexample.test%2F"},
      {"trawlix-doc:?u=", "trawlix-doc:?u="},
      {"http://127.0.0.1:47613/doc?u=file%3A///a.gz", "http://127.0.0.1:47613/doc?u=file%3A///a.gz"},
  };
  // In the first case the inner value is decoded once: "%3A" becomes ":" and "%2520" becomes
  // "%20", which stays encoded in the file address. The second decodes to "&" and a double quote,
  // which are then HTML-escaped. A non-file inner address, an empty one and a local http address
  // are written unchanged.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kept);
    const Lines page = MasterListPageLines({{"t", c.kept, ""}}, myLinks());
    // Index 7 is the link line: six opening lines, then the title, with no description in between.
    EXPECT_EQ(page[7], std::string("<A HREF=\"") + c.linked + "\">" + c.linked + "</A><br>");
    const Lines fragment = MasterListFragmentLines({{"t", c.kept, ""}}, myLinks());
    // Index 2 follows the heading and the title.
    EXPECT_EQ(fragment[2], std::string("<A HREF= \"") + c.linked + "\">" + c.linked);
  }
}

TEST(MasterListHtml, HeadingCarriesSizeColourAndEscapedTitle) {
  // Size 3 and 0x00FF00 give size="3" and color="#00FF00", and the "&" in the title is escaped.
  EXPECT_EQ(MasterListHeadingLine({"A & B", 3, 0x00FF00}),
            "<font face=\"Arial\"  size=\"3\" color=\"#00FF00\">A &amp; B</font></font><p>");
  EXPECT_EQ(HtmlColorDigits(0xFF0000), "FF0000");
  // Six upper-case digits, leading zeros kept: 0x0A0B0C gives "0A0B0C", not "A0B0C".
  EXPECT_EQ(HtmlColorDigits(0x0A0B0C), "0A0B0C");
  // With no rows the page is only the six opening and two closing lines, and an empty title gives
  // an empty TITLE element.
  const Lines page = MasterListPageLines({}, {"", 1, 0});
  EXPECT_EQ(page[2], "<TITLE></TITLE>");
  EXPECT_EQ(page.size(), 8u);
}

TEST(MasterListHtml, RowsKeepListOrderAndLinesEndInCrLf) {
  // The third row repeats the first; it is written again in its place, not merged or dropped.
  const Lines fragment =
      MasterListFragmentLines({{"a", "1", ""}, {"b", "2", "d"}, {"a", "1", ""}}, myLinks());
  const Lines expected{kHeading,      "<b>A</b>", "<A HREF= \"1\">1", "</A> <br>",
                       "<b>B</b>",    "d",        "<A HREF= \"2\">2", "</A> <br>",
                       "<b>A</b>",    "<A HREF= \"1\">1", "</A> <br>", "<br>"};
  EXPECT_EQ(fragment, expected);
  // Each line, the empty one and the last one included, is followed by CR LF.
  EXPECT_EQ(JoinCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

}  // namespace
}  // namespace trawlix
