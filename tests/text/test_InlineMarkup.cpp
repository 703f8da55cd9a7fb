#include "text/InlineMarkup.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

TEST(InlineFormattingOnly, PassesBareInlineTagsAndShowsEveryOtherTagAsText) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"<b>GNU</b> <I>General</I> <em>x</em><strong>y</strong><u>u</u><sub>2</sub><SUP>3</SUP>",
       "<b>GNU</b> <I>General</I> <em>x</em><strong>y</strong><u>u</u><sub>2</sub><SUP>3</SUP>"},
      {"a<br>b<br/>c<BR />d", "a<br>b<br/>c<BR />d"},
      {"<style>body{display:none}</style>text", "&lt;style>body{display:none}&lt;/style>text"},
      {"<script>x()</script>", "&lt;script>x()&lt;/script>"},
      {"<img src=x onerror=y>", "&lt;img src=x onerror=y>"},
      // Attributes could restyle the view, so an inline tag that carries any is text too.
      {"<b style=\"display:block\">x</b>", "&lt;b style=\"display:block\">x</b>"},
      {"<bdo>x", "&lt;bdo>x"},    // a longer name is another tag
      {"a < b &amp; c", "a &lt; b &amp; c"},
      {"<b", "&lt;b"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(InlineFormattingOnly(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace trawlix
