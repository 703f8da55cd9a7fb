/*
 * Builds the service's answers as text: a script line for Suggest, HTML pages for Sets, keys,
 * errors and not found, and a service description with its endpoint filled in. Helpers also merge
 * web completions into the index's, pick the address a result opens at, and check a Host header.
 * Text from users is escaped or cleaned for where it lands: script string escapes, HTML escaping,
 * percent encoding, or commas and controls replaced by blanks.
 */
#include "searchd/Pages.h"

#include "searchd/Text.h"
#include "text/HtmlEscape.h"
#include "text/PercentEncoding.h"

#include <algorithm>
#include <cctype>

namespace trawlix::searchd {

namespace {

// Each listed byte becomes four characters, so '<' (0x3c) is written \x3c. Bytes at or above 0x80
// pass unchanged, which keeps UTF-8 sequences whole.
std::string scriptString(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == 0x7f) {
      out += "\\x";
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

std::string page(std::string_view title, std::string_view body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
         "</title></head>\n<body>\n" + std::string(body) + "</body></html>\n";
}

}  // namespace

std::string SuggestAnswer(std::string_view phrase, const std::vector<Completion> &completions) {
  std::string phrases;
  std::string counts;
  for (const Completion &completion : completions) {
    if (!phrases.empty()) {
      phrases += ", ";
      counts += ", ";
    }
    phrases += "\"" + completion.phrase + "\"";
    // A count of 1 reads "1 result" and any larger count reads "N results" with thousands
    // separators. A zero count comes from a web completion and gets the empty element.
    if (completion.count == 0)
      counts += "\"\"";
    else
      counts += "\"" + WithThousands(completion.count) +
                (completion.count == 1 ? " result\"" : " results\"");
  }
  // The phrase as typed is read as the completions read it: valid UTF-8, broken parts U+FFFD.
  return "sendRPCDone(frameElement, " + scriptString(CleanUtf8(phrase)) + ", new Array(" +
         phrases + "), new Array(" + counts + "), new Array(\"\"));";
}

void AddWebCompletions(const std::vector<std::string> &web, std::vector<Completion> &completions,
                       std::size_t max) {
  // Holds the lower-cased phrases already present, so a web phrase differing only in case is
  // skipped, and so is a repeat within web itself.
  std::vector<std::string> known;
  for (const Completion &completion : completions) known.push_back(Lower(completion.phrase));
  std::size_t added = 0;
  for (const std::string &offered : web) {
    // The check comes before each phrase is cleaned, so a max of 0 adds nothing.
    if (added == max) break;
    std::string phrase = CleanUtf8(offered);
    std::replace_if(
        phrase.begin(), phrase.end(),
        [](char ch) { return ch == ',' || static_cast<unsigned char>(ch) < 0x20; }, ' ');
    phrase = CollapseSpace(phrase);
    const std::string folded = Lower(phrase);
    if (phrase.empty() || std::find(known.begin(), known.end(), folded) != known.end()) continue;
    known.push_back(folded);
    completions.push_back({std::move(phrase), 0});
    ++added;
  }
}

std::string SetsPage(const std::vector<std::string> &items) {
  std::string body = "<h1>Related items</h1>\n";
  if (items.empty()) body += "<p>No items were given.</p>\n";
  body += "<table>\n";
  for (const std::string &item : items) {
    // The link's "&" is written "&amp;" because it sits inside an HTML attribute. The item is
    // percent-encoded for the address and HTML-escaped for the shown text.
    body += "<tr><td><font size=\"-1\"><a href=\"/sets?hl=en&amp;q1=" +
            PercentEncode(item, PercentKept::kPath) + "\"><center>" +
            EscapeHtml(item, HtmlApostrophe::Escaped) + "</center></a></font></td></tr>\n";
  }
  body += "</table>\n";
  return page("Sets", body);
}

std::string DescriptionFor(std::string_view wsdl, std::string_view endpoint) {
  std::string out(wsdl);
  const std::string attribute = "location=\"";
  // Every SOAP address element is rewritten. The next search starts one past the element just
  // handled, which stays correct after the value's length changes.
  for (std::size_t at = out.find("<SOAP:address " + attribute); at != std::string::npos;
       at = out.find("<SOAP:address " + attribute, at + 1)) {
    const std::size_t from = out.find(attribute, at) + attribute.size();
    const std::size_t to = out.find('"', from);
    // A location value with no closing quote ends the rewriting, and what is left is kept as it
    // was.
    if (to == std::string::npos) break;
    out.replace(from, to - from, EscapeHtml(endpoint, HtmlApostrophe::Escaped));
  }
  return out;
}

std::string NewKeyPage(const std::string &key) {
  return page("Trawlix search key",
              "<h1>Your Trawlix search key</h1>\n<p>This service accepts any key, so you may "
              "keep the one you have, or use this one:</p>\n<p><code id=\"key\">" +
                  EscapeHtml(key, HtmlApostrophe::Escaped) +
                  "</code></p>\n<p>Copy it, go back to Trawlix, click <b>License Key</b> and "
                  "enter it there.</p>\n");
}

std::string AskOperatorPage() {
  return page("Trawlix search key",
              "<h1>Keys come from the operator</h1>\n<p>This search service accepts only the "
              "keys its operator gives out. Ask the person who runs it for a key, then click "
              "<b>License Key</b> in Trawlix and enter it there.</p>\n");
}

std::string TooManyRequestsPage() {
  return page("Too many requests",
              "<h1>Too many requests</h1>\n<p>This page was asked for too often. Try again "
              "in a minute.</p>\n");
}

std::string DisplayAddress(const std::string &url, const std::string &base) {
  if (!url.starts_with("file://")) return url;
  std::string name = Lower(url.substr(url.rfind('/') + 1));
  for (const char *shown : {".html", ".htm", ".xhtml", ".shtml", ".txt"})
    if (name.ends_with(shown)) return url;
  return base + kDocumentPath + "?u=" + PercentEncode(url, PercentKept::kPath);
}

std::string NotFoundPage() {
  return page("Not found", "<h1>Not found</h1>\n<p>This service has no such page.</p>\n");
}

bool UsableHost(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  std::string_view name = host;
  // A bracketed host allows only hex digits, ':' and '.' inside. "[::1]:8080" passes with port
  // "8080", while "[::1]x" fails.
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view inside = host.substr(1, close - 1);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](unsigned char c) {
          return std::isxdigit(c) || c == ':' || c == '.';
        }))
      return false;
    name = host.substr(close + 1);
    if (name.empty()) return true;
    if (name.front() != ':') return false;
    name.remove_prefix(1);
    return !name.empty() && name.size() <= 5 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
  }
  // The first colon starts the port, so an unbracketed "::1" leaves the port ":1", which is not
  // all digits, and the host is refused. Ports are checked for length only: at most five digits.
  const std::size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = name.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
      return false;
    name = name.substr(0, colon);
  }
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.';
  });
}

}  // namespace trawlix::searchd
