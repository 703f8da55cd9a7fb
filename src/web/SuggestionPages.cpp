#include "web/SuggestionPages.h"

#include "platform/net/ServiceHosts.h"
#include "text/Utf8Repair.h"
#include "web/CharacterReferences.h"
#include "web/UrlEncode.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <memory>

namespace trawlix {

namespace {

// Enough for any real answer, and a bound on the time a hostile one can take: the lazy groups
// of the pattern backtrack over a page that almost fits.
constexpr std::uint32_t kMatchLimit = 50'000'000;
constexpr std::size_t kJitStackBytes = 1024 * 1024;

struct CodeDeleter {
  void operator()(pcre2_code *code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data *data) const { pcre2_match_data_free(data); }
};
struct ContextDeleter {
  void operator()(pcre2_match_context *context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack *stack) const { pcre2_jit_stack_free(stack); }
};

// The Suggest answer's form. Case-sensitive; "." matches line breaks too; "^" only at the very
// start of the page, since no multi-line mode is set; "*?" is the shortest repetition.
const pcre2_code *SuggestPattern() {
  static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
    static constexpr char kPattern[] =
        R"(^sendRPCDone\(frameElement, ".*?", new Array\((.*?)\), new Array\((.*?)\), )"
        R"(new Array\(""\)\)\;)";
    int error = 0;
    PCRE2_SIZE offset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> compiled(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, PCRE2_DOTALL,
                      &error, &offset, nullptr));
    // Without the JIT the interpreter runs the same pattern under the same limit.
    if (compiled) pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE);
    return compiled;
  }();
  return code.get();
}

// The two arrays of a Suggest answer; both empty when the page does not fit the form.
struct SuggestArrays {
  std::string_view terms;
  std::string_view counts;
};

SuggestArrays MatchSuggest(std::string_view page) {
  const pcre2_code *code = SuggestPattern();
  if (!code) return {};
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code, nullptr));
  std::unique_ptr<pcre2_match_context, ContextDeleter> context(pcre2_match_context_create(nullptr));
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack(
      pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr));
  if (!data || !context) return {};
  pcre2_set_match_limit(context.get(), kMatchLimit);
  if (stack) pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
  const int found = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(), 0, 0,
                                data.get(), context.get());
  // No match, the match limit reached and every other error all mean: nothing to scrape.
  if (found < 3) return {};
  const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data.get());
  return {page.substr(ovector[2], ovector[3] - ovector[2]),
          page.substr(ovector[4], ovector[5] - ovector[4])};
}

// The text between the first and the last double quote of an element; empty without two.
std::string_view Quoted(std::string_view element) {
  const std::size_t first = element.find('"');
  const std::size_t last = element.rfind('"');
  if (first == std::string_view::npos || last == first) return {};
  return element.substr(first + 1, last - first - 1);
}

}  // namespace

std::string SuggestUrl(const std::string &host, std::string_view phrase) {
  return HostBase(host, "http") + "/complete/search?hl=en&js=true&qu=" + EncodeQueryValue(phrase);
}

std::string SetsUrl(const std::string &host, std::string_view items) {
  std::string url = HostBase(host, "http") + "/sets?hl=en&";
  int k = 1;
  for (std::size_t at = 0;; ++k) {
    const std::size_t comma = items.find(',', at);
    const std::string_view item = items.substr(at, comma == std::string_view::npos ? items.npos
                                                                                   : comma - at);
    url += "q" + std::to_string(k) + "=" + EncodeQueryValue(item) + ";";
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return url + UrlEncode("&btn=Large Set");
}

std::vector<std::string> ScrapeSuggest(std::string_view page) {
  // Read as strict UTF-8, so that no broken sequence passes for another character later.
  const std::string text = IsValidUtf8(page) ? std::string() : RepairUtf8(page);
  if (!text.empty()) page = text;
  const auto [terms, counts] = MatchSuggest(page);
  std::vector<std::string> lines;
  // Positions move forward through both arrays: each pair costs the length of its elements.
  std::size_t termAt = 0;
  std::size_t countAt = 0;
  while (termAt < terms.size()) {
    std::string_view term;
    const std::size_t comma = terms.find(',', termAt);
    if (comma == std::string_view::npos) {
      term = terms.substr(termAt);
      termAt = terms.size();
    } else {
      term = terms.substr(termAt, comma - termAt);
      termAt = comma + 1;
    }
    std::string_view count;
    const std::size_t quoteComma = countAt < counts.size() ? counts.find("\",", countAt)
                                                           : std::string_view::npos;
    if (quoteComma == std::string_view::npos) {
      count = countAt < counts.size() ? counts.substr(countAt) : std::string_view();
      countAt = counts.size();
    } else {
      count = counts.substr(countAt, quoteComma + 1 - countAt);
      countAt = quoteComma + 2;
    }
    std::string line(Quoted(term));
    line += " => ";
    line += Quoted(count);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ScrapeSets(std::string_view page) {
  // Read as strict UTF-8, so that no broken sequence passes for another character later.
  const std::string text = IsValidUtf8(page) ? std::string() : RepairUtf8(page);
  if (!text.empty()) page = text;
  static constexpr std::string_view kOpen = "<center>";
  static constexpr std::string_view kClose = "</center>";
  static constexpr std::string_view kItemEnd = "</center></a></font>";
  std::vector<std::string> items;
  // The next "</center>" and "</center></a></font>" found stay valid while the scan has not
  // passed them, so each is looked for again only then: the scan stays linear however many
  // blocks are skipped.
  std::size_t close = 0;
  std::size_t itemEnd = 0;
  bool looked = false;
  for (std::size_t at = 0;;) {
    const std::size_t open = page.find(kOpen, at);
    if (open == std::string_view::npos) break;
    at = open + kOpen.size();
    if (!looked || itemEnd < at) itemEnd = page.find(kItemEnd, at);
    if (itemEnd == std::string_view::npos) break;
    if (!looked || close < at) close = page.find(kClose, at);
    looked = true;
    if (close == itemEnd) {
      // The page is HTML: "&amp;" in it is an "&" in the item.
      items.push_back(DecodeCharacterReferences(page.substr(at, itemEnd - at)));
      // Only "</center>" and the "<" after it are passed over.
      at = itemEnd + kClose.size() + 1;
    }
  }
  return items;
}

std::vector<std::string> QuerySuggest(const std::string &host, std::string_view phrase,
                                      const PageFetcher &fetch) {
  return ScrapeSuggest(fetch(SuggestUrl(host, phrase)));
}

std::vector<std::string> QuerySets(const std::string &host, std::string_view items,
                                   const PageFetcher &fetch) {
  return ScrapeSets(fetch(SetsUrl(host, items)));
}

}  // namespace trawlix
