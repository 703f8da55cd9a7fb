#include "text/PercentEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace trawlix {
namespace {

// Each place keeps its own signs: a query value keeps the unreserved ones only, a path keeps "/"
// as well, a whole address keeps its separators but escapes "~", and a header value keeps every
// printable ASCII sign, "%" included. The rows are the characters where those differ.
TEST(PercentEncode, KeepsLettersDigitsAndTheSignsNamedForEachPlace) {
  const struct {
    std::string text;
    std::string queryValue, path, address, printable;
  } cases[] = {
      {"", "", "", "", ""},
      {"AZaz09", "AZaz09", "AZaz09", "AZaz09", "AZaz09"},
      {"-._", "-._", "-._", "-._", "-._"},
      {"~", "~", "~", "%7E", "~"},
      {"/", "%2F", "/", "/", "/"},
      {"&:;=?", "%26%3A%3B%3D%3F", "%26%3A%3B%3D%3F", "&:;=?", "&:;=?"},
      {"%", "%25", "%25", "%25", "%"},
      {"#+,@!'", "%23%2B%2C%40%21%27", "%23%2B%2C%40%21%27", "%23%2B%2C%40%21%27", "#+,@!'"},
      {"a b", "a%20b", "a%20b", "a%20b", "a%20b"},
      {std::string("\0\t\x7F", 3), "%00%09%7F", "%00%09%7F", "%00%09%7F", "%00%09%7F"},
      // UTF-8 byte by byte, upper-case digits.
      {"\xC3\xA9", "%C3%A9", "%C3%A9", "%C3%A9", "%C3%A9"},
      {"/tmp/a b/\xC3\xA9t\xC3\xA9.html", "%2Ftmp%2Fa%20b%2F%C3%A9t%C3%A9.html",
       "/tmp/a%20b/%C3%A9t%C3%A9.html", "/tmp/a%20b/%C3%A9t%C3%A9.html",
       "/tmp/a%20b/%C3%A9t%C3%A9.html"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(PercentEncode(c.text, PercentKept::kQueryValue), c.queryValue) << c.text;
    EXPECT_EQ(PercentEncode(c.text, PercentKept::kPath), c.path) << c.text;
    EXPECT_EQ(PercentEncode(c.text, PercentKept::kAddress), c.address) << c.text;
    EXPECT_EQ(PercentEncode(c.text, PercentKept::kPrintable), c.printable) << c.text;
  }
}

TEST(PercentDecode, DecodesWellFormedEscapesAndKeepsEverythingElse) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"%41%62", "Ab"},
      {"%c3%A9", "\xC3\xA9"},
      {"a+b", "a+b"},  // no form encoding
      {"%2F%2f", "//"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%4g%zz", "%4g%zz"},
      {"%%41", "%A"},
      {"%2541", "%41"},  // decoded once only
      {"%00x", std::string("\0x", 2)},
      {"/doc%3Fu=1", "/doc?u=1"},
  };
  for (const auto &c : cases) EXPECT_EQ(PercentDecode(c.text), c.expected) << c.text;
}

TEST(PercentEncoding, EveryByteComesBackFromEveryPlace) {
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  for (const std::string_view kept :
       {PercentKept::kQueryValue, PercentKept::kPath, PercentKept::kAddress}) {
    const std::string encoded = PercentEncode(every, kept);
    for (const char c : encoded)
      EXPECT_TRUE(c > ' ' && c < 0x7F) << static_cast<int>(static_cast<unsigned char>(c));
    EXPECT_EQ(PercentDecode(encoded), every) << kept;
  }
  // A header value keeps "%" as it is, so it is printable ASCII but no round trip.
  for (const char c : PercentEncode(every, PercentKept::kPrintable))
    EXPECT_TRUE(c > ' ' && c < 0x7F);
}

TEST(HexDigitValue, ReadsEitherCaseAndRefusesTheRest) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '%', '\0'})
    EXPECT_EQ(HexDigitValue(c), -1) << c;
}

}  // namespace
}  // namespace trawlix
