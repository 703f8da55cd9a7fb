/*
 * Tests two percent-encoders: UrlEncode, which escapes a whole address but leaves its structure
 * signs, and EncodeQueryValue, which leaves only letters, digits and -._~ in one query value.
 */
#include "web/UrlEncode.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

// Every byte from 0 to 255 either passes unchanged or becomes "%" and two hex digits equal to it.
// 52 letters, 10 digits and 9 signs make the 71 that pass.
TEST(UrlEncode, PassesExactlyLettersDigitsAndNineSigns) {
  std::string passed;
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    const std::string encoded = UrlEncode(byte);
    if (encoded == byte) {
      passed += byte;
    } else {
      ASSERT_EQ(encoded.size(), 3u) << c;
      EXPECT_EQ(encoded[0], '%');
      EXPECT_EQ(std::stoi(encoded.substr(1), nullptr, 16), c);
    }
  }
  EXPECT_EQ(passed, "&-./0123456789:;=?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(passed.size(), 71u);
}

// Neither "+" nor "~" passes here, unlike "~" in EncodeQueryValue, and an existing escape such as
// %20 is encoded again.
TEST(UrlEncode, Cases) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {" ", "%20"},
      {"%", "%25"},
      {"%20", "%2520"},  // nothing is decoded first
      {"+", "%2B"},
      {"~", "%7E"},
      {"\n", "%0A"},
      {"\xe9", "%E9"},  // upper-case digits
      {std::string("a\0b", 3), "a%00b"},
      {"&btn=Large Set", "&btn=Large%20Set"},
      {"http://h.test:80/sets?hl=en&q1=a;", "http://h.test:80/sets?hl=en&q1=a;"},
  };
  for (const auto &c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(EncodeQueryValue, LeavesOnlyUnreservedCharacters) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"Alice in Wonderland", "Alice%20in%20Wonderland"},
      {"AT&T", "AT%26T"},
      {"c#", "c%23"},
      {"a=b;c?d/e:f", "a%3Db%3Bc%3Fd%2Fe%3Af"},
      {"-._~", "-._~"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {"100%", "100%25"},
  };
  for (const auto &c : cases) EXPECT_EQ(EncodeQueryValue(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace trawlix
