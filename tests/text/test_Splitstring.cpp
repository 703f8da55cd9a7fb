#include "text/Splitstring.h"
#include "text/Trim.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

// name becomes the instance's test name; text and address are the two halves expected back.
struct SplitCase {
  const char *name;
  std::string line;
  std::string text;
  std::string address;
};

class SplitstringTest : public ::testing::TestWithParam<SplitCase> {};

// Each case is checked on both halves, so a cut one byte off fails on both.
TEST_P(SplitstringTest, SplitsWhereTheAddressStarts) {
  const SplitCase &c = GetParam();
  const SplitLine parts = Splitstring(c.line);
  EXPECT_EQ(parts.text, c.text);
  EXPECT_EQ(parts.address, c.address);
}

// The last argument names each instance after its name field, so those names must be distinct and
// made of letters, digits and underscores. The OnlyTheFirstHttpCounts case shows the first "http:"
// starts the address even without the two slashes after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitstringTest,
    ::testing::Values(
        SplitCase{"ResultLine", "Title : http://example.test/a", "Title : ",
                  "http://example.test/a"},
        SplitCase{"MarkupKept", "<b>Bold</b> t : http://x/", "<b>Bold</b> t : ", "http://x/"},
        // file:// wins even when it stands inside a web address further on.
        SplitCase{"FileInsideHttp", "T : http://x/?u=file://y", "T : http://x/?u=",
                  "file://y"},
        SplitCase{"CapitalsFoundAndKept", "T : HTTP://X/Y", "T : ", "HTTP://X/Y"},
        SplitCase{"FileCapitals", "T : FILE:///tmp/a b", "T : ", "FILE:///tmp/a b"},
        SplitCase{"Https", "T : https://x/", "T : ", "https://x/"},
        SplitCase{"HttpsCapitals", "T : HTTPS://X/", "T : ", "HTTPS://X/"},
        // The title cannot choose the address: only what follows the last " : " counts.
        SplitCase{"FileInTitle", "file:///etc/passwd x : http://good/", "file:///etc/passwd x : ",
                  "http://good/"},
        SplitCase{"WebAddressInTitle", "see http://evil/ : https://good/",
                  "see http://evil/ : ", "https://good/"},
        SplitCase{"LastSeparator", "a : b : file:///tmp/r.txt", "a : b : ", "file:///tmp/r.txt"},
        SplitCase{"TitleOnlyAddress", "http://x/ : ", "", ""},
        SplitCase{"NoAddress", "just a title : ", "", ""},
        SplitCase{"Empty", "", "", ""},
        SplitCase{"AddressAtStart", "http://x/", "", "http://x/"},
        SplitCase{"OnlyTheFirstHttpCounts", "a http:/ b http://c", "a ", "http:/ b http://c"},
        // A document of the local search service opens from the lists like a web page.
        SplitCase{"LocalServiceDocument", "changelog : trawlix-doc:?u=file%3A///a/changelog.gz",
                  "changelog : ", "trawlix-doc:?u=file%3A///a/changelog.gz"},
        SplitCase{"LocalServiceDocumentCapitals", "T : TRAWLIX-DOC:?u=x", "T : ",
                  "TRAWLIX-DOC:?u=x"}),
    [](const ::testing::TestParamInfo<SplitCase> &p) { return std::string(p.param.name); });

TEST(IsWebAddress, HttpAndHttpsInAnyCase) {
  EXPECT_TRUE(IsWebAddress("http://x/"));
  EXPECT_TRUE(IsWebAddress("see HTTPS://x/"));
  EXPECT_FALSE(IsWebAddress("file:///tmp/a.html"));
  EXPECT_FALSE(IsWebAddress("ftp://x/"));
  EXPECT_FALSE(IsWebAddress(""));
}

TEST(TrimBlanks, RemovesEveryByteUpToCode32AtBothEnds) {
  // Control bytes such as \x01 and \x1f are trimmed just like tab, CR, LF and space, while blanks
  // between words stay.
  EXPECT_EQ(TrimBlanks(std::string("\t\r\n \x01 a b \x1f\x20", 11)), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  // Bytes above 127 (UTF-8) are text, not blanks.
  EXPECT_EQ(TrimBlanks(" \xc3\xa9 "), "\xc3\xa9");
  EXPECT_TRUE(IsBlankText(" \t\r\n"));
  EXPECT_FALSE(IsBlankText(" x "));
}

}  // namespace
}  // namespace trawlix
