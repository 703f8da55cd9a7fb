/*
 * Tests the text forms of settings. SwitchFromText reads on/off words, WholeNumber reads a decimal
 * integer that must fill the whole text and lie in an inclusive range, and SettingValue joins such
 * a reader with a fallback and an optional acceptance test. FromText answers a missing key,
 * unreadable text and refused values with the fallback, and ToText writes a form that FromText
 * reads back unchanged.
 */
#include "text/SettingText.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace trawlix {
namespace {

// The words match whole and in any letter case: "of", "offf" and "t" are refused, and a leading
// blank is not trimmed.
TEST(SwitchFromText, ReadsTheWordsOfEitherStateInAnyCase) {
  const struct {
    std::string text;
    std::optional<bool> expected;
  } cases[] = {
      {"true", true},
      {"Yes", true},
      {"ON", true},
      {"1", true},
      {"false", false},
      {"No", false},
      {"oFF", false},
      {"0", false},
      {"", std::nullopt},
      {"maybe", std::nullopt},
      {"2", std::nullopt},
      {"of", std::nullopt},
      {"offf", std::nullopt},
      {"t", std::nullopt},
      // Blanks are the caller's to trim.
      {" off", std::nullopt},
  };
  // Streaming c.text after the check names the failing case.
  for (const auto &c : cases) EXPECT_EQ(SwitchFromText(c.text), c.expected) << c.text;
}

// Read as strtol reads a number (blanks before it, a sign) but whole: nothing may follow.
TEST(WholeNumber, ReadsADecimalNumberWithinItsRangeAndNothingElse) {
  // Ranges include both ends (1 and 65535 pass, 0 and 65536 do not); a number beyond long long,
  // such as 9223372036854775808, is refused rather than clamped to LLONG_MAX.
  const struct {
    std::string text;
    long long low, high;
    std::optional<long long> expected;
  } cases[] = {
      {"587", 1, 65535, 587},
      {"+25", 1, 65535, 25},
      {" \t25", 1, 65535, 25},
      {"007", 1, 65535, 7},
      {"1", 1, 65535, 1},
      {"65535", 1, 65535, 65535},
      {"0", 1, 65535, std::nullopt},
      {"65536", 1, 65535, std::nullopt},
      {"-5", 0, 100, std::nullopt},
      {"-5", -10, 100, -5},
      {"", 0, 100, std::nullopt},
      {"+", 0, 100, std::nullopt},
      {"  ", 0, 100, std::nullopt},
      {"25 ", 0, 100, std::nullopt},
      {"2 5", 0, 100, std::nullopt},
      {"0x19", 0, 100, std::nullopt},
      {"1e3", 0, 10000, std::nullopt},
      {"--1", -10, 10, std::nullopt},
      {"9223372036854775807", 0, LLONG_MAX, LLONG_MAX},
      {"-9223372036854775808", LLONG_MIN, 0, LLONG_MIN},
      {"9223372036854775808", 0, LLONG_MAX, std::nullopt},
      {"99999999999999999999999", 0, LLONG_MAX, std::nullopt},
      {"-99999999999999999999999", LLONG_MIN, 0, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(WholeNumber(c.text, c.low, c.high), c.expected) << '"' << c.text << '"';
}

// FromText(std::nullopt) stands for a key that was never stored.
TEST(SettingValue, GivesItsFallbackForWhatIsMissingUnreadableOrRefused) {
  const SettingValue<bool> onByDefault{"History", "IndexVisitedPages", true};
  EXPECT_TRUE(onByDefault.FromText(std::nullopt));
  EXPECT_TRUE(onByDefault.FromText("perhaps"));
  EXPECT_FALSE(onByDefault.FromText("off"));

  // With a test that accepts 1 to 65535, "0" and "70000" read as numbers but are refused, and
  // "99999999999" does not fit an int; all three give the fallback 25.
  const SettingValue<int> port{"Connection", "Port", 25,
                               [](const int &p) { return p > 0 && p < 65536; }};
  const struct {
    std::optional<std::string> stored;
    int expected;
  } ports[] = {{std::nullopt, 25}, {"", 25},  {"465", 465},       {"0", 25},
               {"70000", 25},      {"x", 25}, {"99999999999", 25}};
  for (const auto &c : ports)
    EXPECT_EQ(port.FromText(c.stored), c.expected) << c.stored.value_or("(missing)");

  // The acceptance test refuses the empty text, so "" gives the fallback just as a missing key
  // does.
  const SettingValue<std::string> host{"Hosts", "Help", "127.0.0.1:47613",
                                       [](const std::string &h) { return !h.empty(); }};
  EXPECT_EQ(host.FromText(std::nullopt), "127.0.0.1:47613");
  EXPECT_EQ(host.FromText(""), "127.0.0.1:47613");
  EXPECT_EQ(host.FromText("help.example"), "help.example");
  // Without a test, an empty text is a value like any other.
  const SettingValue<std::string> user{"Connection", "User", "nobody"};
  EXPECT_EQ(user.FromText(""), "");
}

TEST(SettingValue, ReadsBackWhatItWrites) {
  const SettingValue<bool> flag{"S", "Flag", false};
  // Both states survive a write and a read, and true is written as the word "true".
  for (const bool value : {false, true}) EXPECT_EQ(flag.FromText(flag.ToText(value)), value);
  EXPECT_EQ(flag.ToText(true), "true");
  const SettingValue<int> number{"S", "Number", 1};
  for (const int value : {INT_MIN, -1, 0, 42, INT_MAX})
    EXPECT_EQ(number.FromText(number.ToText(value)), value);
  // 2147483648 is INT_MAX plus one, so it cannot be read as an int and the fallback 1 comes back.
  EXPECT_EQ(number.FromText("2147483648"), 1);  // past an int
  const SettingValue<std::string> text{"S", "Text", "x"};
  // Text values are stored as they are, blanks at either end included.
  EXPECT_EQ(text.FromText(text.ToText(" kept as it is ")), " kept as it is ");
}

}  // namespace
}  // namespace trawlix
