#include "text/HtmlCharset.h"

#include "text/AsciiCase.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace trawlix {

namespace {

// Where the tag named name ("<head") starts, not a longer name ("<header"); npos when absent.
std::size_t findTag(const std::string &lower, std::string_view name, std::size_t from = 0) {
  for (std::size_t at = lower.find(name, from); at != std::string::npos;
       at = lower.find(name, at + 1)) {
    const std::size_t next = at + name.size();
    if (next == lower.size() || lower[next] == '>' || lower[next] == '/' ||
        IsAsciiSpace(lower[next]))
      return at;
  }
  return std::string::npos;
}

// The value spans of "charset=" inside the meta tag [begin, end): its charset attribute, or the
// charset in the content of an http-equiv declaration, not the word inside another attribute.
void charsetValues(const std::string &lower, std::size_t begin, std::size_t end,
                   std::vector<std::pair<std::size_t, std::size_t>> &spans) {
  const bool httpEquiv = lower.substr(begin, end - begin).find("http-equiv") != std::string::npos;
  for (std::size_t at = lower.find("charset", begin); at != std::string::npos && at < end;
       at = lower.find("charset", at + 1)) {
    if (!httpEquiv && !IsAsciiSpace(lower[at - 1])) continue;
    std::size_t p = at + 7;
    while (p < end && IsAsciiSpace(lower[p])) ++p;
    if (p >= end || lower[p] != '=') continue;
    ++p;
    while (p < end && IsAsciiSpace(lower[p])) ++p;
    if (p < end && (lower[p] == '"' || lower[p] == '\'')) ++p;
    std::size_t stop = p;
    while (stop < end && !IsAsciiSpace(lower[stop]) && lower[stop] != '"' && lower[stop] != '\'' &&
           lower[stop] != ';' && lower[stop] != '>' && lower[stop] != '/')
      ++stop;
    if (stop > p) spans.emplace_back(p, stop);
  }
}

}  // namespace

std::string WithUtf8Declaration(std::string_view html) {
  const std::string lower = AsciiLowered(html);
  const std::size_t headEnd = std::min(lower.find("</head"), lower.size());
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t at = findTag(lower, "<meta"); at != std::string::npos && at < headEnd;
       at = findTag(lower, "<meta", at + 1)) {
    const std::size_t close = std::min(lower.find('>', at), lower.size());
    charsetValues(lower, at, close, spans);
  }
  std::string out(html);
  if (!spans.empty()) {
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
      out.replace(span->first, span->second - span->first, "utf-8");
    return out;
  }
  // No declaration: one goes where a browser looks first.
  std::size_t insertAt = 0;
  for (const std::string_view tag : {"<head", "<html", "<!doctype"}) {
    const std::size_t at = findTag(lower, tag);
    if (at == std::string::npos) continue;
    const std::size_t close = lower.find('>', at);
    if (close != std::string::npos) {
      insertAt = close + 1;
      break;
    }
  }
  out.insert(insertAt, "<meta charset=\"utf-8\">");
  return out;
}

}  // namespace trawlix
