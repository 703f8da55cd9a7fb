#pragma once

#include "searchd/Searcher.h"

#include <string>
#include <string_view>
#include <vector>

namespace trawlix::searchd {

// The HTTP pages of the service, as texts. Each is shaped for the client that reads it.

// The Suggest answer: one line of script,
//   sendRPCDone(frameElement, "<phrase>", new Array("<s1>", "<s2>"),
//               new Array("<n1> results", "<n2> results"), new Array(""));
// which the program's scraper takes apart by position: it splits the phrases at "," and the
// counts at "\",", and reads each element as the text between its first and last quote, with
// no unescaping. So phrases are written as they are, quotes, ampersands and all, and never hold
// a comma (the searcher leaves commas out); counts carry commas only as thousands separators.
// The echoed phrase, which nothing reads back, is a script string with quotes, backslashes,
// angle brackets and controls as \xNN escapes, so that nothing in it can end the string early.
// A completion with no count (0, one from a web search engine) has an empty count element.
std::string SuggestAnswer(std::string_view phrase, const std::vector<Completion> &completions);

// Appends up to max of a web search engine's completions to the index's, each without a count:
// commas (which would split it) and control characters dropped, blanks collapsed, and none that
// is already there (case aside) or left empty.
void AddWebCompletions(const std::vector<std::string> &web, std::vector<Completion> &completions,
                       std::size_t max);

// The Sets page: an HTML page whose items each stand alone as
//   <a href="..."><center>ITEM</center></a></font>
// (the scraper takes the text between "<center>" and "</center></a></font>" and decodes its
// character references); no other "<center>" appears on the page. Items are HTML-escaped, so
// that no markup of the user's takes effect and the scraper reads back the text as typed.
std::string SetsPage(const std::vector<std::string> &items);

// The generated service description with its SOAP address replaced by endpoint.
std::string DescriptionFor(std::string_view wsdl, std::string_view endpoint);

// The key page of a service that accepts any key: a fresh key to use (shown once, never
// logged), and the word that any key works.
std::string NewKeyPage(const std::string &key);
// The key page of a service with a key file: keys come only from its operator.
std::string AskOperatorPage();
std::string TooManyRequestsPage();

// The address a result is opened by: a local file the browser pane shows as it is (HTML or
// plain text) keeps its file:// address; any other (compressed, or of a type the pane would
// offer to download) is served by this service at base + "/doc?u=" + the encoded address.
std::string DisplayAddress(const std::string &url, const std::string &base);
inline constexpr const char *kDocumentPath = "/doc";

std::string NotFoundPage();

// Whether a Host header value can name this service in a generated address: a host name, an
// IPv4 address or a bracketed IPv6 address, with an optional port.
bool UsableHost(std::string_view host);

}  // namespace trawlix::searchd
