// The three kinds of web source: SearXNG's JSON API, a YaCy peer's JSON API, and any engine that
// describes itself with an OpenSearch 1.1 document and answers in RSS or Atom.

#include "searchd/Text.h"
#include "text/PercentEncoding.h"
#include "text/Utf8Repair.h"
#include "searchd/web/Fetch.h"
#include "searchd/web/WebSearch.h"
#include "searchd/web/WebText.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace trawlix::searchd::web {

namespace {

using Json = nlohmann::json;

constexpr int kPageSize = 10;  // what is asked for where a page can be sized
constexpr std::size_t kMaxCompletions = 20;
constexpr std::size_t kMaxCorrections = 5;
constexpr const char *kJson = "application/json";

// The answer as JSON; a discarded value when it is none. Bytes that are no UTF-8 are repaired
// first: a misconfigured engine's Latin-1 must not cost the whole page.
// Answers are almost always clean: they are read as they came, without the copy.
Json ParseJson(const std::string &body) {
  const bool clean =
      std::none_of(body.begin(), body.end(),
                   [](char ch) {
                     const auto c = static_cast<unsigned char>(ch);
                     return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f;
                   }) &&
      IsValidUtf8(body);
  if (clean) return Json::parse(body, nullptr, false);
  return Json::parse(CleanUtf8(body), nullptr, false);
}

// A string member, or a number written out; empty for anything else.
std::string Text(const Json &object, const char *key) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
  return {};
}

// A count given as a number or as a string of digits ("1,234" too); nullopt when it is neither.
std::optional<std::uint64_t> Count(const Json &object, const char *key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(v)) : std::nullopt;
  }
  if (it->is_number_float()) {
    const double v = it->get<double>();
    if (!(v >= 0) || v > 1e18) return std::nullopt;
    return static_cast<std::uint64_t>(std::llround(v));
  }
  if (it->is_string()) {
    std::uint64_t v = 0;
    bool digits = false;
    for (const char c : it->get_ref<const std::string &>()) {
      if (c >= '0' && c <= '9') {
        if (v > 1'000'000'000'000'000ULL) return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        digits = true;
      } else if (c != ',' && c != ' ' && c != '.') {
        return std::nullopt;
      }
    }
    if (digits) return v;
  }
  return std::nullopt;
}

// A result when it has a web address; nullopt otherwise (junk the engine passed on).
std::optional<WebResult> MakeResult(std::string url, std::string_view title,
                                    std::string_view content, std::string published,
                                    std::uint64_t size) {
  url = CollapseSpace(CleanUtf8(url));
  if (!IsWebAddress(url)) return std::nullopt;
  WebResult r;
  r.url = std::move(url);
  r.title = PlainText(title);
  r.content = PlainText(content);
  r.published = PlainText(published);
  r.size = size;
  return r;
}

// Completions in the OpenSearch suggestion form ["prefix", ["one", "two"], ...] or as a plain
// list of strings (SearXNG answers either way).
std::vector<std::string> ParseCompletions(const std::string &body) {
  const Json j = ParseJson(body);
  if (!j.is_array()) throw SourceError("not a completion answer");
  const Json *list = &j;
  if (j.size() >= 2 && j[0].is_string() && j[1].is_array()) list = &j[1];
  std::vector<std::string> out;
  for (const Json &item : *list) {
    if (!item.is_string()) continue;
    std::string text = PlainText(item.get<std::string>());
    if (!text.empty()) out.push_back(std::move(text));
    if (out.size() >= kMaxCompletions) break;
  }
  return out;
}

// What every source keeps: the name the user gave it, the address it was given, its bounds and
// its open connections.
class SourceBase : public WebSource {
public:
  SourceBase(std::string name, std::string address, FetchLimits limits)
      : name_(std::move(name)), address_(std::move(address)), limits_(limits) {}

  const std::string &name() const override { return name_; }

protected:
  std::string name_;
  std::string address_;  // the engine's base address, or its description's for OpenSearch
  FetchLimits limits_;
  Connections connections_;
};

class SearxngSource : public SourceBase {
public:
  using SourceBase::SourceBase;

  WebPage page(const std::string &query, int pageIndex) override {
    // SearXNG pages by number and decides the size of each page itself.
    const std::string url =
        JoinPath(address_, "/search?q=" + PercentEncode(query, PercentKept::kQueryValue) +
                               "&format=json&pageno=" + std::to_string(pageIndex + 1));
    FetchResult got;
    try {
      got = Fetch(url, limits_, kJson, &connections_);
    } catch (const SourceError &e) {
      // An instance that has not turned on JSON answers refuses them.
      if (std::strcmp(e.what(), "HTTP 403") == 0)
        throw SourceError("HTTP 403 (JSON answers not enabled)");
      throw;
    }
    const Json j = ParseJson(got.body);
    if (!j.is_object() || !j.contains("results") || !j["results"].is_array())
      throw SourceError("not a SearXNG answer");
    WebPage page;
    for (const Json &item : j["results"]) {
      if (!item.is_object()) continue;
      if (auto r = MakeResult(Text(item, "url"), Text(item, "title"), Text(item, "content"),
                              Text(item, "publishedDate"), 0))
        page.results.push_back(std::move(*r));
    }
    // 0 is what SearXNG says when its engines gave no count.
    if (const auto total = Count(j, "number_of_results"); total && *total > 0) page.total = total;
    if (const auto it = j.find("corrections"); it != j.end() && it->is_array())
      for (const Json &c : *it)
        if (c.is_string() && page.corrections.size() < kMaxCorrections)
          if (std::string text = PlainText(c.get<std::string>()); !text.empty())
            page.corrections.push_back(std::move(text));
    // A short page says nothing: its engines answer with pages of their own sizes.
    page.last = j["results"].empty();
    return page;
  }

  std::vector<std::string> completions(const std::string &prefix) override {
    return ParseCompletions(
        Fetch(JoinPath(address_,
                       "/autocompleter?q=" + PercentEncode(prefix, PercentKept::kQueryValue)),
              limits_, kJson, &connections_)
            .body);
  }

};

class YacySource : public SourceBase {
public:
  using SourceBase::SourceBase;

  WebPage page(const std::string &query, int pageIndex) override {
    const std::uint64_t first = static_cast<std::uint64_t>(pageIndex) * kPageSize;
    const std::string url = JoinPath(
        address_, "/yacysearch.json?query=" + PercentEncode(query, PercentKept::kQueryValue) +
                      "&startRecord=" + std::to_string(first) +
                      "&maximumRecords=" + std::to_string(kPageSize));
    const Json j = ParseJson(Fetch(url, limits_, kJson, &connections_).body);
    const Json *channel = nullptr;
    if (j.is_object()) {
      const auto channels = j.find("channels");
      if (channels != j.end() && channels->is_array() && !channels->empty() &&
          (*channels)[0].is_object())
        channel = &(*channels)[0];
    }
    if (!channel) throw SourceError("not a YaCy answer");
    WebPage page;
    const auto items = channel->find("items");
    std::size_t given = 0;
    if (items != channel->end() && items->is_array()) {
      given = items->size();
      for (const Json &item : *items) {
        if (!item.is_object()) continue;
        if (auto r = MakeResult(Text(item, "link"), Text(item, "title"), Text(item, "description"),
                                Text(item, "pubDate"), Count(item, "size").value_or(0)))
          page.results.push_back(std::move(*r));
      }
    } else if (items != channel->end()) {
      throw SourceError("not a YaCy answer");
    }
    const auto total = Count(*channel, "totalResults");
    if (total && *total > 0) page.total = total;
    page.last = given < static_cast<std::size_t>(kPageSize) || (total && first + given >= *total);
    return page;
  }

  std::vector<std::string> completions(const std::string &prefix) override {
    const std::string url =
        JoinPath(address_, "/suggest.json?q=" + PercentEncode(prefix, PercentKept::kQueryValue));
    return ParseCompletions(Fetch(url, limits_, kJson, &connections_).body);
  }

};

// --- OpenSearch -------------------------------------------------------------------------------

struct XmlDoc {
  xmlDocPtr doc = nullptr;
  ~XmlDoc() {
    if (doc) xmlFreeDoc(doc);
  }
};

// Parses without the network, external entities or DTD loading; entity references stay
// unexpanded (the text readers below skip them). Bytes that are no UTF-8 are repaired and the
// document read again when the first reading fails on them.
void ParseXml(XmlDoc &into, const std::string &body, const std::string &url) {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  constexpr int kOptions =
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  if (body.size() > static_cast<std::size_t>(INT32_MAX)) return;
  into.doc =
      xmlReadMemory(body.data(), static_cast<int>(body.size()), url.c_str(), nullptr, kOptions);
  if (into.doc) return;
  const std::string clean = CleanUtf8(body);
  into.doc =
      xmlReadMemory(clean.data(), static_cast<int>(clean.size()), url.c_str(), "UTF-8", kOptions);
}

std::string_view Name(const xmlNode *node) {
  return node && node->name ? reinterpret_cast<const char *>(node->name) : "";
}

std::string Attribute(const xmlNode *node, const char *name) {
  xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
  if (!value) return {};
  std::string out = reinterpret_cast<const char *>(value);
  xmlFree(value);
  return out;
}

// The text directly inside an element (its text and CDATA children).
std::string ElementText(const xmlNode *node) {
  std::string out;
  for (const xmlNode *c = node ? node->children : nullptr; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      out += reinterpret_cast<const char *>(c->content);
  return out;
}

const xmlNode *Child(const xmlNode *node, std::string_view name) {
  for (const xmlNode *c = node ? node->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && Name(c) == name) return c;
  return nullptr;
}

std::optional<std::uint64_t> XmlCount(const xmlNode *parent, std::string_view name) {
  const xmlNode *node = Child(parent, name);
  if (!node) return std::nullopt;
  Json holder = {{"n", CollapseSpace(ElementText(node))}};
  return Count(holder, "n");
}

bool Contains(const std::string &text, const char *what) {
  return text.find(what) != std::string::npos;
}

class OpenSearchSource : public SourceBase {
public:
  using SourceBase::SourceBase;

  WebPage page(const std::string &query, int pageIndex) override {
    const Description d = description();
    const bool byIndex = Contains(d.results, "{startIndex");
    const bool byPage = Contains(d.results, "{startPage");
    const bool sized = Contains(d.results, "{count");
    if (!byIndex && !byPage && pageIndex > 0) {
      WebPage none;
      none.last = true;
      return none;
    }
    const int pageSize = sized ? kPageSize : learnedPageSize_.load();
    const std::uint64_t skipped = static_cast<std::uint64_t>(pageIndex) * pageSize;
    const std::string url = fill(d.results, query,
                                 {{"count", std::to_string(pageSize)},
                                  {"startIndex", std::to_string(d.indexOffset + skipped)},
                                  {"startPage", std::to_string(d.pageOffset + pageIndex)}});
    const FetchResult got = Fetch(url, limits_, d.resultsType.c_str(), &connections_);
    XmlDoc xml;
    ParseXml(xml, got.body, got.url);
    const xmlNode *root = xml.doc ? xmlDocGetRootElement(xml.doc) : nullptr;
    const xmlNode *holder = nullptr;  // the element holding the items and the counts
    std::string_view itemName;
    if (Name(root) == "rss") {
      holder = Child(root, "channel");
      itemName = "item";
    } else if (Name(root) == "feed") {
      holder = root;
      itemName = "entry";
    } else if (Name(root) == "RDF") {
      holder = root;  // RSS 1.0 keeps its items beside the channel
      itemName = "item";
    }
    if (!holder) throw SourceError("not an RSS or Atom answer");
    WebPage page;
    std::size_t given = 0;
    for (const xmlNode *c = holder->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (Name(c) == itemName) {
        ++given;
        if (auto r = item(c)) page.results.push_back(std::move(*r));
      } else if (Name(c) == "Query" && Attribute(c, "role") == "correction") {
        if (std::string text = PlainText(Attribute(c, "searchTerms"));
            !text.empty() && page.corrections.size() < kMaxCorrections)
          page.corrections.push_back(std::move(text));
      }
    }
    const auto total = XmlCount(holder, "totalResults");
    if (total && *total > 0) page.total = total;
    if (!sized && pageIndex == 0 && given > 0) {
      const auto perPage = XmlCount(holder, "itemsPerPage");
      learnedPageSize_.store(
          static_cast<int>(std::clamp<std::uint64_t>(perPage.value_or(given), 1, 100)));
    }
    page.last = given == 0 || (!byIndex && !byPage) ||
                (sized && given < static_cast<std::size_t>(pageSize)) ||
                (total && skipped + given >= *total);
    return page;
  }

  std::vector<std::string> completions(const std::string &prefix) override {
    const Description d = description();
    if (d.completions.empty()) return {};
    return ParseCompletions(
        Fetch(fill(d.completions, prefix, {}), limits_, kJson, &connections_).body);
  }

private:
  struct Description {
    std::string results;      // the template of the results' address
    std::string resultsType;  // application/rss+xml or application/atom+xml
    std::string completions;  // the template of the completions' address; empty when none
    std::uint64_t indexOffset = 1;
    std::uint64_t pageOffset = 1;
  };

  // The description document, read once; a failed reading is tried again next time.
  Description description() {
    {
      std::lock_guard lock(mutex_);
      if (description_) return *description_;
    }
    const FetchResult got =
        Fetch(address_, limits_, "application/opensearchdescription+xml, */*;q=0.5",
              &connections_);
    XmlDoc xml;
    ParseXml(xml, got.body, got.url);
    const xmlNode *root = xml.doc ? xmlDocGetRootElement(xml.doc) : nullptr;
    if (Name(root) != "OpenSearchDescription") throw SourceError("not an OpenSearch description");
    Description d;
    for (const xmlNode *c = root->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE || Name(c) != "Url") continue;
      const std::string type = Lower(CollapseSpace(Attribute(c, "type")));
      const std::string rel = Lower(CollapseSpace(Attribute(c, "rel")));
      const std::string tmpl = CollapseSpace(Attribute(c, "template"));
      if (!IsWebAddress(fill(tmpl, "x", {}))) continue;
      if ((type == "application/rss+xml" || type == "application/atom+xml") &&
          (rel.empty() || rel == "results") && d.results.empty()) {
        d.results = tmpl;
        d.resultsType = type;
        if (const auto n = offset(c, "indexOffset")) d.indexOffset = *n;
        if (const auto n = offset(c, "pageOffset")) d.pageOffset = *n;
      } else if (type == "application/x-suggestions+json" && d.completions.empty()) {
        d.completions = tmpl;
      }
    }
    if (d.results.empty()) throw SourceError("no RSS or Atom results in the description");
    std::lock_guard lock(mutex_);
    description_ = d;
    return d;
  }

  static std::optional<std::uint64_t> offset(const xmlNode *url, const char *name) {
    Json holder = {{"n", CollapseSpace(Attribute(url, name))}};
    return Count(holder, "n");
  }

  // The template with its parameters filled in: the query, the given numbers, and the usual
  // rest; parameters it does not know (optional or not) are left empty.
  static std::string fill(const std::string &tmpl, const std::string &query,
                          const std::map<std::string, std::string> &numbers) {
    std::string out;
    for (std::size_t i = 0; i < tmpl.size();) {
      const std::size_t open = tmpl.find('{', i);
      if (open == std::string::npos) {
        out.append(tmpl, i, std::string::npos);
        break;
      }
      const std::size_t close = tmpl.find('}', open);
      if (close == std::string::npos) {
        out.append(tmpl, i, std::string::npos);
        break;
      }
      out.append(tmpl, i, open - i);
      std::string name = tmpl.substr(open + 1, close - open - 1);
      if (!name.empty() && name.back() == '?') name.pop_back();
      if (name == "searchTerms") {
        out += PercentEncode(query, PercentKept::kQueryValue);
      } else if (const auto it = numbers.find(name); it != numbers.end()) {
        out += it->second;
      } else if (name == "inputEncoding" || name == "outputEncoding") {
        out += "UTF-8";
      } else if (name == "language") {
        out += "*";
      } else if (name == "count" || name == "startIndex" || name == "startPage") {
        out += "1";  // only for checking a template's address
      }
      i = close + 1;
    }
    return out;
  }

  static std::optional<WebResult> item(const xmlNode *node) {
    std::string link, title, content, published;
    for (const xmlNode *c = node->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      const std::string_view n = Name(c);
      if (n == "title") {
        title = ElementText(c);
      } else if (n == "link") {
        // RSS writes the address as text, Atom as href (the alternate link, if several).
        const std::string href = Attribute(c, "href");
        const std::string rel = Attribute(c, "rel");
        if (!href.empty()) {
          if (link.empty() || rel == "alternate") link = href;
        } else if (link.empty()) {
          link = ElementText(c);
        }
      } else if (n == "description" || n == "summary" || (n == "content" && content.empty())) {
        content = ElementText(c);
      } else if ((n == "pubDate" || n == "published" || n == "updated" || n == "date") &&
                 published.empty()) {
        published = ElementText(c);
      }
    }
    return MakeResult(link, title, content, published, 0);
  }

  std::mutex mutex_;
  std::optional<Description> description_;
  std::atomic<int> learnedPageSize_{kPageSize};  // the engine's own page size, when unsized
};

}  // namespace

std::unique_ptr<WebSource> MakeSource(const std::string &entry, const FetchLimits &limits) {
  const std::string trimmed = CollapseSpace(entry);
  const std::size_t colon = trimmed.find(':');
  const std::string kind = colon == std::string::npos ? "" : Lower(trimmed.substr(0, colon));
  const std::string url = colon == std::string::npos ? "" : trimmed.substr(colon + 1);
  if (kind != "searxng" && kind != "yacy" && kind != "opensearch")
    throw std::invalid_argument("Unknown web source \"" + entry +
                                "\": write searxng:URL, yacy:URL or opensearch:URL");
  if (!IsWebAddress(url))
    throw std::invalid_argument("The address of the web source \"" + entry +
                                "\" must start with http:// or https://");
  const std::string name = kind + ":" + url;
  if (kind == "searxng") return std::make_unique<SearxngSource>(name, url, limits);
  if (kind == "yacy") return std::make_unique<YacySource>(name, url, limits);
  return std::make_unique<OpenSearchSource>(name, url, limits);
}

}  // namespace trawlix::searchd::web
