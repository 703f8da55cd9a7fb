#pragma once

// Settings read and written as typed values. A setting is named once, with its section, its key,
// its type and its default (SettingValue); how a stored text reads as a value of that type lives
// here, once per type (SettingText), rather than in a hand-written parse beside each key. Qt-free,
// so that the local search service reads its numbers the same way the program reads its settings.

#include "text/AsciiCase.h"

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace trawlix {

// A switch as a user writes it: "true", "yes", "on", "1" or "false", "no", "off", "0", in any
// letter case; nullopt for anything else, blanks around it included (the caller trims).
inline std::optional<bool> SwitchFromText(std::string_view text) {
  for (const std::string_view on : {"true", "yes", "on", "1"})
    if (EqualsNoCase(text, on)) return true;
  for (const std::string_view off : {"false", "no", "off", "0"})
    if (EqualsNoCase(text, off)) return false;
  return std::nullopt;
}

// A whole number in decimal within [low, high]: ASCII blanks before it and a sign are allowed (as
// strtol reads one), nothing after it. nullopt for anything else, and for a number out of range
// however many digits it has.
inline std::optional<long long> WholeNumber(std::string_view text, long long low, long long high) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  // The magnitude, stopped as soon as it passes what a long long holds.
  constexpr unsigned long long kLimit = static_cast<unsigned long long>(LLONG_MAX) + 1;
  unsigned long long magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto digit = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (kLimit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative && magnitude == kLimit) return std::nullopt;
  const long long value = !negative             ? static_cast<long long>(magnitude)
                          : magnitude == kLimit ? LLONG_MIN
                                                : -static_cast<long long>(magnitude);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// How a stored text reads as a value of type T (nullopt: it does not), and how a value is
// written. Specialised for each type a setting can have; a program type adds its own beside it.
template <typename T>
struct SettingText;

template <>
struct SettingText<bool> {
  static std::optional<bool> Parse(std::string_view text) { return SwitchFromText(text); }
  static std::string Format(bool on) { return on ? "true" : "false"; }
};

template <>
struct SettingText<int> {
  static std::optional<int> Parse(std::string_view text) {
    const std::optional<long long> number = WholeNumber(text, INT_MIN, INT_MAX);
    if (!number) return std::nullopt;
    return static_cast<int>(*number);
  }
  static std::string Format(int number) { return std::to_string(number); }
};

template <>
struct SettingText<std::string> {
  static std::optional<std::string> Parse(std::string_view text) { return std::string(text); }
  static std::string Format(const std::string &text) { return text; }
};

// One setting: where it is stored, its type and the value it has when it is missing, does not
// read as T, or is refused by accepts (a port out of range, a host left empty).
template <typename T>
struct SettingValue {
  const char *section;
  const char *name;
  T fallback;
  // Null: every value of the type is accepted.
  bool (*accepts)(const T &) = nullptr;

  // The value a stored text gives; stored is nullopt when the setting is missing.
  T FromText(const std::optional<std::string> &stored) const {
    if (!stored) return fallback;
    std::optional<T> value = SettingText<T>::Parse(*stored);
    if (!value || (accepts && !accepts(*value))) return fallback;
    return std::move(*value);
  }
  // The text that FromText reads back as value.
  std::string ToText(const T &value) const { return SettingText<T>::Format(value); }
};

}  // namespace trawlix
