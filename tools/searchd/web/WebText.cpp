/*
 * Cleans up the text and addresses that web sources send. PlainText repairs the UTF-8 and escapes
 * each "<" that startsTag rejects. It then wraps the text in a body and passes it to the HTML
 * extractor. NormaliseAddress and HostOf parse through a curl URL handle that each call creates
 * and frees itself. JoinPath is plain string work.
 */
#include "searchd/web/WebText.h"

#include "searchd/HtmlText.h"
#include "searchd/Text.h"
#include "text/AsciiCase.h"

#include <curl/curl.h>

#include <array>
#include <cctype>

namespace trawlix::searchd::web {

namespace {

// Elements that turn up in engines' titles and snippets; a "<" before anything else is text.
constexpr std::array<std::string_view, 40> kTags = {
    "a",    "abbr",  "b",    "big",    "blockquote", "br",  "cite", "code", "del", "div",
    "em",   "font",  "h1",   "h2",     "h3",         "h4",  "h5",   "h6",   "hr",  "i",
    "img",  "ins",   "kbd",  "li",     "mark",       "ol",  "p",    "pre",  "q",   "s",
    "samp", "small", "span", "strike", "strong",     "sub", "sup",  "u",    "ul",  "wbr"};

// Accepts "<!--", or "<" followed by an optional "/", a letters-and-digits name found in kTags
// (case ignored), and then ">", "/" or a blank. For example, "<B>" and "</span " pass, but "<int>"
// and "< x" fail. A name that runs to the end of the text also fails.
bool startsTag(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '!') return text.substr(i, 3) == "!--";
  if (i < text.size() && text[i] == '/') ++i;
  const std::size_t nameStart = i;
  while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
  if (i == nameStart || i >= text.size()) return false;
  const char after = text[i];
  if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\n' &&
      after != '\r')
    return false;
  const std::string name = AsciiLowered(text.substr(nameStart, i - nameStart));
  for (const std::string_view tag : kTags)
    if (tag == name) return true;
  return false;
}

}  // namespace

std::string PlainText(std::string_view text) {
  std::string clean = CleanUtf8(text);
  // Text with no "<" or "&" skips the parser, since it only needs its blanks collapsed.
  if (clean.find_first_of("<&") == std::string::npos) return CollapseSpace(clean);
  // Only real tags reach the HTML parser as tags; any other "<" is escaped first, so that
  // "vector<int>" in a title stays.
  std::string html;
  html.reserve(clean.size() + 16);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (clean[i] == '<' && !startsTag(clean, i))
      html += "&lt;";
    else
      html += clean[i];
  }
  return ExtractHtml("<body>" + html + "</body>").text;
}

std::string NormaliseAddress(const std::string &url) {
  CURLU *parts = curl_url();
  if (!parts) return url;
  std::string out = url;
  // An address curl cannot parse, such as a relative one, leaves out as the unchanged input.
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    curl_url_set(parts, CURLUPART_FRAGMENT, nullptr, 0);
    char *scheme = nullptr;
    char *host = nullptr;
    char *port = nullptr;
    if (curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      const std::string s = Lower(scheme);
      curl_url_set(parts, CURLUPART_SCHEME, s.c_str(), 0);
      curl_url_set(parts, CURLUPART_HOST, Lower(host).c_str(), 0);
      if (curl_url_get(parts, CURLUPART_PORT, &port, 0) == CURLUE_OK) {
        const std::string p = port;
        if ((s == "http" && p == "80") || (s == "https" && p == "443"))
          curl_url_set(parts, CURLUPART_PORT, nullptr, 0);
      }
    }
    // curl_free accepts null, so parts that were never fetched are freed without checks.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    char *whole = nullptr;
    // curl writes an empty path as "/".
    if (curl_url_get(parts, CURLUPART_URL, &whole, 0) == CURLUE_OK) out = whole;
    curl_free(whole);
  }
  curl_url_cleanup(parts);
  return out;
}

std::string HostOf(const std::string &url) {
  CURLU *parts = curl_url();
  if (!parts) return {};
  std::string out;
  char *host = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK)
    out = Lower(host);
  curl_free(host);
  curl_url_cleanup(parts);
  return out;
}

std::string JoinPath(const std::string &base, const std::string &path) {
  std::string b = base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + path;
}

}  // namespace trawlix::searchd::web
