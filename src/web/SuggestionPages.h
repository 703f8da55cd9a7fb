#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trawlix {

// Gets the body of the page at a URL; an empty text when there is none.
using PageFetcher = std::function<std::string(const std::string &url)>;

// The Suggest service's address for a phrase on host ("host[:port]" or with its own scheme):
// path "/complete/search", query "hl=en&js=true&qu=" and the phrase encoded as a query value.
std::string SuggestUrl(const std::string &host, std::string_view phrase);

// The Sets service's address for a comma-separated list of items on host: path "/sets", query
// "hl=en&q1=first;q2=second;...;&btn=Large%20Set", each item as typed (blanks around it kept)
// and encoded as a query value. A trailing comma gives a last, empty item.
std::string SetsUrl(const std::string &host, std::string_view items);

// The lines "term => count" of a Suggest answer, in the order of its arrays. The answer must be
// one script call from its first byte on:
//   sendRPCDone(frameElement, "...", new Array("t1", "t2"), new Array("c1", "c2"), new Array(""));
// Terms are split at ",", counts at a quote followed by a comma (counts hold thousands
// separators), and each element gives the text between its first and last quote. An answer of
// any other form gives no lines.
std::vector<std::string> ScrapeSuggest(std::string_view page);

// The items of a Sets page: the text of each "<center>" block whose first "</center>" is
// directly followed by "</a></font>", in page order, with its character references decoded
// ("&quot;" is a quote, "&amp;" an ampersand) and any markup in it left as it is.
std::vector<std::string> ScrapeSets(std::string_view page);

// Asks the Suggest service on host (the Suggest host setting) through fetch and scrapes its
// answer.
std::vector<std::string> QuerySuggest(const std::string &host, std::string_view phrase,
                                      const PageFetcher &fetch);
// Asks the Sets service on host (the Sets host setting) through fetch and scrapes its answer.
std::vector<std::string> QuerySets(const std::string &host, std::string_view items,
                                   const PageFetcher &fetch);

}  // namespace trawlix
