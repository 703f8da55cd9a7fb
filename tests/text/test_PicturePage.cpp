/*
 * Checks the helpers behind a page of pictures: GetURLString takes an address out of a tag,
 * MakeRootstring cuts an address back to its folder, PicturePageLines writes one lazily loaded
 * image tag per address, and ShortenForLabel limits the text shown in a label. The expected values
 * pin the exact output, including the cases where the simple rule gives a surprising result.
 */
#include "text/PicturePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

// The first pair of double quotes wins, whatever attribute holds it; unquoted values, an unclosed
// quote and an empty first value all give an empty string, even when a later src is quoted.
TEST(GetURLString, TakesTheFirstQuotedValueWhateverItIs) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {R"(<IMG src="pics/a.gif">)", "pics/a.gif"},
      {R"(<img class="wide" src="a.gif">)", "wide"},
      {R"(<img src=a.gif>)", ""},
      {R"(<img alt="unclosed>)", ""},
      {R"(<img alt="" src="a.gif">)", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(GetURLString(c.text), c.expected) << c.text;
}

// Surrounding whitespace is trimmed and the last slash with what follows it is removed; a string
// with no slash is only trimmed. A backslash path ending in a page name keeps its trailing
// backslash.
TEST(MakeRootstring, DropsTheLastSegmentAndCutsPagesBackToTheirFolder) {
  const struct {
    std::string address, expected;
  } cases[] = {
      {"http://x.org/a/page.html", "http://x.org/a"},
      {"http://x.org/", "http://x.org"},
      {" \tno slash at all \r\n", "no slash at all"},
      // A Windows path that names a page: its folder, with the backslash.
      {R"(C:\Pages\Site\index.HTM)", R"(C:\Pages\Site\)"},
      // A folder named like a page, without any backslash, stays as it is.
      {"http://x.org/old.html/pic.gif", "http://x.org/old.html"},
  };
  for (const auto &c : cases) EXPECT_EQ(MakeRootstring(c.address), c.expected) << c.address;
}

TEST(PicturePageLines, OneImageLinePerAddressInOrderWithAByteOrderMarkFirst) {
  const std::vector<std::string> lines =
      PicturePageLines({"http://x.org/1.gif", "https://x.org/2.gif", "file:///tmp/3.gif"});
  ASSERT_EQ(lines.size(), 3u);
  // Only the first line carries the byte order mark, so the joined lines make one file with one
  // mark.
  EXPECT_EQ(lines[0], "\xEF\xBB\xBF<IMG SRC=\"http://x.org/1.gif\" loading=\"lazy\">");
  EXPECT_EQ(lines[1], "<IMG SRC=\"https://x.org/2.gif\" loading=\"lazy\">");
  EXPECT_EQ(lines[2], "<IMG SRC=\"file:///tmp/3.gif\" loading=\"lazy\">");
  // No addresses give no lines, not even a line holding only the mark.
  EXPECT_TRUE(PicturePageLines({}).empty());
}

TEST(PicturePageLines, AnAddressCannotLeaveItsAttribute) {
  const std::vector<std::string> lines =
      PicturePageLines({R"x(http://x.org/a.gif" onerror="alert(1)"><script>x()</script>&)x"});
  ASSERT_EQ(lines.size(), 1u);
  // Double quotes, angle brackets and "&" are all escaped, so the whole value stays inside SRC and
  // no tag is opened.
  EXPECT_EQ(lines[0], "\xEF\xBB\xBF<IMG SRC=\"http://x.org/a.gif&quot; onerror=&quot;alert(1)&quot;"
                      "&gt;&lt;script&gt;x()&lt;/script&gt;&amp;\" loading=\"lazy\">");
}

TEST(ShortenForLabel, CutsLongTextsOnCharacterBoundaries) {
  // 1 << 20 is 1,048,576 letters after the prefix, far beyond the label limit.
  const std::string data = "data:image/png;base64," + std::string(1 << 20, 'A');
  const std::string shortened = ShortenForLabel(data);
  // With the default limit: the first 200 bytes, all ASCII here, followed by a three-byte marker.
  EXPECT_EQ(shortened, data.substr(0, 200) + "\xE2\x80\xA6");
  // Text within the limit comes back unchanged, with no marker.
  EXPECT_EQ(ShortenForLabel("short"), "short");
  // Three two-byte characters cut after two: no half character is left behind.
  EXPECT_EQ(ShortenForLabel("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
}

}  // namespace
}  // namespace trawlix
