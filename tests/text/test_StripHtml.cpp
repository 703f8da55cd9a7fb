#include "text/StripHtml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include <algorithm>

namespace trawlix {
namespace {

struct StripCase {
  std::string in;
  std::string out;
};

using namespace std::string_literals;
const StripCase kCases[] = {
      {"", ""},
      {"<b>Hello</b> world", "Hello world"},
      {"end\r\nstart", "end start"},  // a line break counts as a space
      {"end\nstart", "end start"},
      {"the <b>GNU</b> General", "the GNU General"},  // words around tags stay apart
      {"a <b> </b> c", "a c"},
      {"a  \r\n  b", "a b"},
      {"x <br> y", "x y"},
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&lt;b&gt;", "<b>"},
      {"a > b", "a b"},  // ">" goes; the blank after it follows a kept blank and goes too
      {"a ", "a "},        // a blank at the very end stays
      {"a\t", "a\t"},
      {"a \t b", "a b"},   // of a run of blanks only the last stays
      {"a <i>b</i>", "a b"},  // a blank before "<" stays
      {"  a", " a"},          // a leading run keeps its last blank
      {"a\n\tb", "a\tb"},   // of a run the last byte stays, a line break as a space
      {"a\t\nb", "a b"},
      {"abc\r\n", "abc "},
      {"<p>\n</p>x", " x"},
      {"<a\r\nhref=x>t</a>\r\n<b>u</b>", "t u"},
      {"&nbsp;&QUOT;&#39;", "&nbsp;&QUOT;&#39;"},
      {"&quot;&apos;&gt;&lt;&amp;", "\"'><&"},
      {"<<b>>x", "x"},      // no nesting: the first ">" ends the tag; a stray ">" goes
      {"a<b c", "a"},       // a tag never closed swallows the rest
      {"<a\r\nhref=x>t</a>", "t"},
      {"caf\xc3\xa9 \xe2\x82\xac<i>\xc3\xbc</i>", "caf\xc3\xa9 \xe2\x82\xac\xc3\xbc"},
      {"&amp", "&amp"},
      // A NUL byte ends the text, so a blank before it is the last character and stays.
      {"ab \0<i>cd"s, "ab "},
      {"\0abc"s, ""},
      // Entities are decoded after the tags are gone, across a removed tag; a line break is a
      // space by then and splits one.
      {"&l<i>t;", "<"},
      {"&am\r\np;", "&am p;"},
      // Decoded once, in order: what one replacement yields is never decoded again.
      {"&amp;lt;", "&lt;"},
      {"&amp;quot;", "&quot;"},
      {"&amp;amp;", "&amp;"},
      {"&&lt;", "&<"},
      {"&lt;&amp;gt;", "<&gt;"},
      {"&amp;&amp;", "&&"},
      {"&&&amp;amp;;", "&&&amp;;"},
      {"&quot&quot;;", "&quot\";"},
};

TEST(StripHTMLTags, Cases) {
  for (const StripCase &c : kCases) EXPECT_EQ(StripHTMLTags(c.in), c.out) << "input: " << c.in;
}

// The text fed to the stream in pieces cut at the given lengths, the rest in a last piece.
std::string Streamed(const std::string &text, const std::vector<std::size_t> &cuts) {
  HtmlStripStream stream;
  std::string out;
  std::size_t at = 0;
  for (const std::size_t length : cuts) {
    stream.feed(std::string_view(text).substr(at, length), out);
    at = std::min(text.size(), at + length);
  }
  stream.feed(std::string_view(text).substr(at), out);
  stream.finish(out);
  return out;
}

TEST(HtmlStripStream, AnyCutGivesTheWholeTextsResult) {
  for (const StripCase &c : kCases) {
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut)
      EXPECT_EQ(Streamed(c.in, {cut}), c.out) << "input: " << c.in << " cut at " << cut;
    EXPECT_EQ(Streamed(c.in, std::vector<std::size_t>(c.in.size(), 1)), c.out)
        << "byte by byte: " << c.in;
  }
}

TEST(HtmlStripStream, PiecesAfterANulAreIgnored) {
  HtmlStripStream stream;
  std::string out;
  stream.feed("a &am", out);
  stream.feed(std::string("p;\0b", 4), out);
  EXPECT_TRUE(stream.ended());
  stream.feed("more", out);
  stream.finish(out);
  EXPECT_EQ(out, "a &");
}

// The rules as written, one byte and one replacement at a time, to hold the fast version to.
std::string Reference(const std::string &whole) {
  const std::string text = whole.substr(0, whole.find('\0'));
  std::string out;
  bool inTag = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hasNext = i + 1 < text.size();
    const char n = hasNext ? text[i + 1] : '\0';
    if (c == '<') { inTag = true; continue; }
    if (c == '>') { inTag = false; continue; }
    if (inTag) continue;
    const char kept = (c == '\n' || c == '\r') ? ' ' : c;
    const bool afterBlank = !out.empty() && (out.back() == ' ' || out.back() == '\t');
    if ((kept == '\t' || kept == ' ') &&
        ((hasNext && (n == '\t' || n == '\n' || n == '\r' || n == ' ')) || afterBlank))
      continue;
    out.push_back(kept);
  }
  const std::pair<std::string, std::string> replacements[] = {
      {"&quot;", "\""}, {"&apos;", "'"}, {"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}};
  for (const auto &[from, to] : replacements) {
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  }
  return out;
}

// Random texts built from the pieces that interact: entity fragments, tag brackets, blanks,
// line breaks and NUL.
TEST(StripHTMLTags, WholeAndStreamedAgreeWithTheRulesAppliedOneByOne) {
  const std::string pieces[] = {"&",  "amp;", "lt;", "gt;", "quot;", "apos;", "&amp;", "&lt;",
                                "<",  ">",    " ",   "\t",  "\r",    "\n",    "a",     ";",
                                "&q", "uot;", "<b>", "l",   "p",     std::string(1, '\0')};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = length(random); k > 0; --k) text += pieces[pick(random)];
    const std::string expected = Reference(text);
    ASSERT_EQ(StripHTMLTags(text), expected) << "input: " << ::testing::PrintToString(text);
    const std::vector<std::size_t> cuts = {static_cast<std::size_t>(length(random)), 1, 2,
                                              static_cast<std::size_t>(length(random))};
    ASSERT_EQ(Streamed(text, cuts), expected) << "input: " << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace trawlix
