/*
 * Serves scripted search results on a loopback HTTP server in the wire format of SearXNG, YaCy or
 * an OpenSearch engine (RSS or Atom). The constructor registers handlers for the format's results
 * path, its completion path and, for OpenSearch, a description page. results() decodes the raw
 * query string, then under mutex_ picks the corpus, cuts out the stretch the format's paging asks
 * for and renders it. completions() answers in the OpenSearch suggestion array form. The setters
 * write the same maps under mutex_, so scripting and serving do not race.
 */
#include "peers/WebSourcePeers.h"

#include "text/HtmlEscape.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace trawlix::test {

namespace {

// Query parameters as a browser's form sends them: "+" is a blank, %XX a byte.
std::map<std::string, std::string> Parameters(const std::string &raw) {
  // '+' becomes a blank and %XX becomes one byte only when two hex digits follow; a lone or short
  // '%' is kept as it is, so "50%" stays "50%".
  auto decode = [](const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size() &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        // Two hex digits give 0 to 255, e.g. "%41" gives 'A'; i then skips both digits.
        out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  // emplace keeps the first value of a repeated key, so "q=a&q=b" yields q = "a".
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  // Using <= runs one pass after the last '&', so a trailing pair is read; empty pairs such as in
  // "a=1&&b=2" or an empty string are skipped, and a key without '=' maps to "".
  while (at <= raw.size()) {
    std::size_t end = raw.find('&', at);
    if (end == std::string::npos) end = raw.size();
    const std::string pair = raw.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    if (!pair.empty())
      out.emplace(decode(pair.substr(0, eq)),
                  eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
    at = end + 1;
  }
  return out;
}

// A missing or empty parameter gives `otherwise`, and so does any text left after the digits: "2x"
// gives the default, not 2.
long Number(const std::map<std::string, std::string> &p, const char *name, long otherwise) {
  const auto it = p.find(name);
  if (it == p.end() || it->second.empty()) return otherwise;
  char *end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  return *end == '\0' ? v : otherwise;
}

// A JSON string; bytes past ASCII pass as they are, so that broken UTF-8 goes out broken.
std::string JsonString(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      // The cast keeps bytes at or above 0x80 from reading as negative, so they pass unchanged
      // rather than being escaped.
      if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
        out += escaped;
      } else {
        out += c;
      }
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string> &items) {
  std::string out = "[";
  // A comma precedes every item but the first; an empty list gives "[]".
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + JsonString(items[i]);
  return out + "]";
}

// XML character data; as with JSON, other bytes pass unchanged.
std::string Xml(const std::string &text) { return EscapeHtml(text); }

// Only the content type and body are set; every other HttpPage field keeps its default.
HttpPage Answer(std::string contentType, std::string body) {
  HttpPage page;
  page.contentType = std::move(contentType);
  page.body = std::move(body);
  return page;
}

}  // namespace

std::vector<PeerResult> NumberedResults(const std::string &host, const std::string &word, int n) {
  std::vector<PeerResult> out;
  for (int i = 1; i <= n; ++i) {
    PeerResult r;
    r.url = "https://" + host + "/" + word + "/" + std::to_string(i);
    r.title = word + " result " + std::to_string(i);
    r.content = "The " + std::to_string(i) + ". page about " + word + " on " + host + ".";
    // The day of the month cycles through 1 to 28 and is padded to two digits: i = 9 gives day 10,
    // i = 28 gives day 01.
    r.published = "2024-01-" + std::string(i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1);
    // Sizes grow by 1000 per result, so YaCy's sizename for result 3 reads "2 kbyte" (3000 /
    // 1024).
    r.size = 1000u * static_cast<std::uint64_t>(i);
    out.push_back(std::move(r));
  }
  return out;
}

WebSourcePeer::WebSourcePeer(WebFormat format) : format_(format) {
  // Every format gets its results handler at resultsPath(); the switch below adds the completion
  // path, and for OpenSearch the description.
  server_.setHandler(resultsPath(), [this](const std::string &q) { return results(q); });
  switch (format_) {
  case WebFormat::SearXNG:
    server_.setHandler("/autocompleter", [this](const std::string &q) { return completions(q); });
    break;
  case WebFormat::YaCy:
    server_.setHandler("/suggest.json", [this](const std::string &q) { return completions(q); });
    break;
  case WebFormat::OpenSearchRss:
  case WebFormat::OpenSearchAtom: {
    const bool atom = format_ == WebFormat::OpenSearchAtom;
    // Atom pages by {startPage} and RSS by {startIndex}; results() reads them back as "page" and
    // "start".
    const std::string results =
        atom ? server_.url(
                   "/os/search?q={searchTerms}&page={startPage}&count={count}&lang={language?}")
             : server_.url("/os/search?q={searchTerms}&start={startIndex}&count={count?}");
    // The templates carry '&', so each goes through Xml() before it is placed in an attribute.
    std::string description =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OpenSearchDescription xmlns=\"") +
        kOpenSearchNamespace +
        "\">\n  <ShortName>Loopback</ShortName>\n"
        "  <Description>A scripted engine on loopback</Description>\n"
        "  <InputEncoding>UTF-8</InputEncoding>\n"
        "  <Url type=\"text/html\" template=\"" +
        Xml(server_.url("/os/html?q={searchTerms}")) +
        "\"/>\n"
        "  <Url type=\"" +
        (atom ? "application/atom+xml" : "application/rss+xml") + "\" template=\"" + Xml(results) +
        "\"" + (atom ? " pageOffset=\"1\"" : " indexOffset=\"1\"") +
        "/>\n"
        "  <Url type=\"application/x-suggestions+json\" template=\"" +
        Xml(server_.url("/os/suggest?q={searchTerms}")) + "\"/>\n</OpenSearchDescription>\n";
    server_.setPage("/opensearch.xml",
                    Answer("application/opensearchdescription+xml", std::move(description)));
    server_.setHandler("/os/suggest", [this](const std::string &q) { return completions(q); });
    break;
  }
  }
}

std::string WebSourcePeer::entry() const {
  const std::string base = server_.url("");
  switch (format_) {
  case WebFormat::SearXNG: return "searxng:" + base;
  case WebFormat::YaCy: return "yacy:" + base;
  // Both OpenSearch formats are given as their description document, which the client reads to
  // find the templates.
  default: return "opensearch:" + server_.url("/opensearch.xml");
  }
}

std::string WebSourcePeer::resultsPath() const {
  switch (format_) {
  case WebFormat::SearXNG: return "/search";
  case WebFormat::YaCy: return "/yacysearch.json";
  default: return "/os/search";
  }
}

void WebSourcePeer::setResults(const std::string &query, std::vector<PeerResult> results) {
  std::lock_guard lock(mutex_);
  results_[query] = std::move(results);
}

void WebSourcePeer::setAnyQuery(int n) {
  std::lock_guard lock(mutex_);
  anyQuery_ = n;
}

void WebSourcePeer::setPageSizes(std::vector<int> sizes) {
  std::lock_guard lock(mutex_);
  // An empty list is ignored, so pageSizes_ never becomes empty; results() indexes it with size()
  // - 1.
  if (!sizes.empty()) pageSizes_ = std::move(sizes);
}

void WebSourcePeer::setReportedTotal(std::optional<std::uint64_t> total) {
  std::lock_guard lock(mutex_);
  reportedTotal_ = total;
}

void WebSourcePeer::setCorrections(const std::string &query, std::vector<std::string> corrections) {
  std::lock_guard lock(mutex_);
  corrections_[query] = std::move(corrections);
}

void WebSourcePeer::setCompletions(const std::string &prefix,
                                   std::vector<std::string> completions) {
  std::lock_guard lock(mutex_);
  completions_[prefix] = std::move(completions);
}

std::vector<PeerResult> WebSourcePeer::corpus(const std::string &query) const {
  // A scripted query must match exactly, including case and spacing.
  const auto it = results_.find(query);
  if (it != results_.end()) return it->second;
  std::string word;
  // Otherwise the host word is the query's letters and digits in lower case: "Hello, World!" gives
  // host "helloworld.example"; a query with none of them uses "query".
  for (const char c : query)
    if (std::isalnum(static_cast<unsigned char>(c)))
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word.empty()) word = "query";
  // With anyQuery_ at 0, the default, unscripted queries get no results.
  return NumberedResults(word + ".example", word, anyQuery_);
}

HttpPage WebSourcePeer::results(const std::string &rawQuery) {
  // The counter rises before parsing, so every call to the results path is counted, whatever the
  // answer holds.
  ++resultRequests_;
  const auto p = Parameters(rawQuery);
  std::lock_guard lock(mutex_);
  // "q" wins over "query", the YaCy name; with neither, the empty query is looked up.
  const std::string query = p.contains("q") ? p.at("q") : p.contains("query") ? p.at("query") : "";
  const std::vector<PeerResult> all = corpus(query);
  // Without a scripted total, the answer claims the corpus size.
  const std::uint64_t total = reportedTotal_.value_or(all.size());
  std::vector<std::string> corrections;
  if (const auto it = corrections_.find(query); it != corrections_.end()) corrections = it->second;

  // The stretch of results this request asks for.
  std::size_t first = 0, count = 10;
  switch (format_) {
  case WebFormat::SearXNG: {
    // Page numbers below 1 or unreadable count as page 1. First is the sum of the sizes of the
    // earlier pages: with sizes {5, 8} and pageno 3, first = 5 + 8 = 13 and count = 8, the last
    // size repeating.
    const long page = std::max(1L, Number(p, "pageno", 1));
    for (long k = 1; k < page; ++k)
      first +=
          static_cast<std::size_t>(pageSizes_[std::min<std::size_t>(k - 1, pageSizes_.size() - 1)]);
    count = static_cast<std::size_t>(
        pageSizes_[std::min<std::size_t>(page - 1, pageSizes_.size() - 1)]);
    break;
  }
  case WebFormat::YaCy:
    // startRecord is 0-based; maximumRecords is held to 1 to 100.
    first = static_cast<std::size_t>(std::max(0L, Number(p, "startRecord", 0)));
    count = static_cast<std::size_t>(std::clamp(Number(p, "maximumRecords", 10), 1L, 100L));
    break;
  case WebFormat::OpenSearchRss:
    // start is 1-based: start=11 gives first = 10.
    first = static_cast<std::size_t>(std::max(1L, Number(p, "start", 1)) - 1);
    count = static_cast<std::size_t>(std::clamp(Number(p, "count", 10), 1L, 100L));
    break;
  case WebFormat::OpenSearchAtom:
    // Count is computed before first here because the page offset is a multiple of it: page 3 with
    // count 10 gives first = 20.
    count = static_cast<std::size_t>(std::clamp(Number(p, "count", 10), 1L, 100L));
    first = static_cast<std::size_t>(std::max(1L, Number(p, "page", 1)) - 1) * count;
    break;
  }
  std::vector<PeerResult> page;
  // A stretch past the end of the corpus yields an empty page, while total still reports the whole
  // count.
  for (std::size_t i = first; i < all.size() && i < first + count; ++i) page.push_back(all[i]);

  std::string body;
  switch (format_) {
  case WebFormat::SearXNG: {
    body = "{\"query\":" + JsonString(query) + ",\"number_of_results\":" + std::to_string(total) +
           ",\"results\":[";
    for (std::size_t i = 0; i < page.size(); ++i) {
      const PeerResult &r = page[i];
      // Positions are 1-based over the whole corpus, and the score is their reciprocal: position 4
      // scores 0.25. An empty published date goes out as JSON null.
      body += std::string(i ? "," : "") + "{\"url\":" + JsonString(r.url) +
              ",\"title\":" + JsonString(r.title) + ",\"content\":" + JsonString(r.content) +
              ",\"engine\":\"loopback\",\"engines\":[\"loopback\"],\"positions\":[" +
              std::to_string(first + i + 1) +
              "],\"score\":" + std::to_string(1.0 / double(first + i + 1)) +
              ",\"category\":\"general\",\"publishedDate\":" +
              (r.published.empty() ? "null" : JsonString(r.published)) + "}";
    }
    body += "],\"answers\":[],\"corrections\":" + JsonList(corrections) +
            ",\"infoboxes\":[],\"suggestions\":[],\"unresponsive_engines\":[]}";
    return Answer("application/json", body);
  }
  case WebFormat::YaCy: {
    body = "{\"channels\":[{\"title\":\"YaCy P2P-Search for " + Xml(query) +
           "\",\"description\":\"Search for " + Xml(query) + "\",\"link\":\"" +
           server_.url("/yacysearch.html") + "\",\"image\":{\"url\":\"" +
           server_.url("/env/grafics/yacy.png") + "\",\"title\":\"Search for " + Xml(query) +
           "\",\"link\":\"" + server_.url("/yacysearch.html") + "\"},\"totalResults\":\"" +
           std::to_string(total) + "\",\"startIndex\":\"" + std::to_string(first) +
           "\",\"itemsPerPage\":\"" + std::to_string(count) +
           "\",\"searchTerms\":" + JsonString(query) + ",\"items\":[";
    for (std::size_t i = 0; i < page.size(); ++i) {
      const PeerResult &r = page[i];
      std::string host =
          r.url.substr(r.url.find("//") == std::string::npos ? 0 : r.url.find("//") + 2);
      host = host.substr(0, host.find('/'));
      body += std::string(i ? "," : "") + "{\"title\":" + JsonString(r.title) +
              ",\"link\":" + JsonString(r.url) +
              ",\"code\":\"\",\"description\":" + JsonString(r.content) +
              ",\"pubDate\":" + JsonString(r.published) + ",\"size\":\"" + std::to_string(r.size) +
              "\",\"sizename\":\"" + std::to_string(r.size / 1024) + " kbyte\",\"guid\":\"g" +
              std::to_string(first + i) + "\",\"host\":" + JsonString(host) + ",\"ranking\":\"" +
              std::to_string(1000 - first - i) + "\"}";
    }
    body += "]}]}";
    return Answer("application/json", body);
  }
  case WebFormat::OpenSearchRss: {
    body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:opensearch=\"") +
           kOpenSearchNamespace +
           "\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n<title>Loopback: " +
           Xml(query) + "</title>\n<link>" + Xml(server_.url("/")) +
           "</link>\n<description>Results for " + Xml(query) +
           "</description>\n<opensearch:totalResults>" + std::to_string(total) +
           "</opensearch:totalResults>\n<opensearch:startIndex>" + std::to_string(first + 1) +
           "</opensearch:startIndex>\n<opensearch:itemsPerPage>" + std::to_string(count) +
           "</opensearch:itemsPerPage>\n<opensearch:Query role=\"request\" searchTerms=\"" +
           Xml(query) + "\"/>\n";
    // Each scripted correction is one more opensearch:Query, after the request's own.
    for (const std::string &c : corrections)
      body += "<opensearch:Query role=\"correction\" searchTerms=\"" + Xml(c) + "\"/>\n";
    for (const PeerResult &r : page)
      body += "<item>\n<title>" + Xml(r.title) + "</title>\n<link>" + Xml(r.url) +
              "</link>\n<description>" + Xml(r.content) + "</description>\n<pubDate>" +
              Xml(r.published) + "</pubDate>\n</item>\n";
    body += "</channel>\n</rss>\n";
    return Answer("application/rss+xml; charset=utf-8", body);
  }
  case WebFormat::OpenSearchAtom: {
    body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed "
                       "xmlns=\"http://www.w3.org/2005/Atom\" "
                       "xmlns:opensearch=\"") +
           kOpenSearchNamespace + "\">\n<title>Loopback: " + Xml(query) +
           "</title>\n<id>urn:loopback:" + Xml(query) +
           "</id>\n<updated>2024-01-01T00:00:00Z</updated>\n<opensearch:totalResults>" +
           std::to_string(total) + "</opensearch:totalResults>\n<opensearch:startIndex>" +
           std::to_string(first + 1) + "</opensearch:startIndex>\n<opensearch:itemsPerPage>" +
           std::to_string(count) + "</opensearch:itemsPerPage>\n";
    for (const std::string &c : corrections)
      body += "<opensearch:Query role=\"correction\" searchTerms=\"" + Xml(c) + "\"/>\n";
    // Each entry's id repeats its link URL.
    for (const PeerResult &r : page)
      body += "<entry>\n<title type=\"html\">" + Xml(r.title) +
              "</title>\n<link rel=\"alternate\" href=\"" + Xml(r.url) + "\"/>\n<id>" + Xml(r.url) +
              "</id>\n<updated>" + Xml(r.published) + "</updated>\n<summary type=\"html\">" +
              Xml(r.content) + "</summary>\n</entry>\n";
    body += "</feed>\n";
    return Answer("application/atom+xml; charset=utf-8", body);
  }
  }
  // Reached only when format_ holds none of the four enumerators.
  return Answer("text/plain", "");
}

// Completion requests are not counted in resultRequests_. An unscripted prefix gets an empty list,
// e.g. q=ab answers ["ab",[]].
HttpPage WebSourcePeer::completions(const std::string &rawQuery) {
  const auto p = Parameters(rawQuery);
  const std::string prefix = p.contains("q") ? p.at("q") : "";
  std::lock_guard lock(mutex_);
  std::vector<std::string> list;
  if (const auto it = completions_.find(prefix); it != completions_.end()) list = it->second;
  // The OpenSearch suggestion form, which SearXNG and YaCy answer in too.
  return Answer(format_ == WebFormat::OpenSearchRss || format_ == WebFormat::OpenSearchAtom
                    ? "application/x-suggestions+json"
                    : "application/json",
                "[" + JsonString(prefix) + "," + JsonList(list) + "]");
}

}  // namespace trawlix::test
