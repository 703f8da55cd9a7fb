#include "text/HtmlEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

// The program's pages keep "'"; the search service's escape it as well. Everything else is the
// same for both, and nothing but the five signs ever changes.
TEST(EscapeHtml, EscapesTheMarkupSignsAndTheApostropheOnlyWhenAsked) {
  const struct {
    std::string text, kept, escaped;
  } cases[] = {
      {"", "", ""},
      {"plain words, 100% ok", "plain words, 100% ok", "plain words, 100% ok"},
      {"a & b < c > d", "a &amp; b &lt; c &gt; d", "a &amp; b &lt; c &gt; d"},
      {R"(say "hi")", "say &quot;hi&quot;", "say &quot;hi&quot;"},
      {"it's", "it's", "it&apos;s"},
      // An attribute value cannot be left, whichever quote it stands in.
      {R"(x" onload='y')", "x&quot; onload='y'", "x&quot; onload=&apos;y&apos;"},
      // Escaping is never undone or skipped: an entity in the text shows as typed.
      {"&amp;&lt;", "&amp;amp;&amp;lt;", "&amp;amp;&amp;lt;"},
      // UTF-8 and control bytes pass as they are.
      {"Cr\xC3\xA8me\tK\xC3\xB6ln\r\n", "Cr\xC3\xA8me\tK\xC3\xB6ln\r\n",
       "Cr\xC3\xA8me\tK\xC3\xB6ln\r\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(EscapeHtml(c.text), c.kept) << c.text;
    EXPECT_EQ(EscapeHtml(c.text, HtmlApostrophe::Kept), c.kept) << c.text;
    EXPECT_EQ(EscapeHtml(c.text, HtmlApostrophe::Escaped), c.escaped) << c.text;
  }
}

TEST(EscapeHtml, LeavesNoMarkupSignInAnyByte) {
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  for (const HtmlApostrophe apostrophe : {HtmlApostrophe::Kept, HtmlApostrophe::Escaped}) {
    const std::string out = EscapeHtml(every, apostrophe);
    EXPECT_EQ(out.find_first_of("<>\""), std::string::npos);
    EXPECT_EQ(out.find('\'') == std::string::npos, apostrophe == HtmlApostrophe::Escaped);
    // Every "&" starts one of the references written.
    for (std::size_t at = out.find('&'); at != std::string::npos; at = out.find('&', at + 1)) {
      const std::string rest = out.substr(at, 6);
      EXPECT_TRUE(rest.starts_with("&amp;") || rest.starts_with("&lt;") ||
                  rest.starts_with("&gt;") || rest.starts_with("&quot;") ||
                  rest.starts_with("&apos;"))
          << rest;
    }
  }
}

}  // namespace
}  // namespace trawlix
