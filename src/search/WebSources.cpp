/*
 * Checks, builds, reads and stores the "KIND:URL" entries naming web search sources.
 * WebSourceProblem checks the kind against web_sources::Kinds, then the scheme, then only the
 * authority (host and port) through authorityProblem. UsableWebSources filters the settings'
 * entries through that check. MakeWebSourceEntry only trims and lowercases an http or https
 * scheme, so its result still needs the check.
 */
#include "search/WebSources.h"

#include "platform/settings/SettingsStore.h"
#include "text/AsciiCase.h"

#include <algorithm>

namespace trawlix {

namespace {

// ASCII letters, digits, '-', '.' and '_' only; a host with any other byte is refused.
bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool isIpv6Character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// Why the authority (host and port) of an address cannot be used; empty when it can.
std::string authorityProblem(const std::string &authority) {
  // An '@' anywhere in the authority means user information, so "user:pw@host" is refused before
  // any split.
  if (authority.find('@') != std::string::npos)
    return "Give the address without a user name or password: the sources are named on the "
           "status line.";
  std::string host = authority;
  std::string port;
  // Bracketed IPv6 host: "[::1]:8080" gives inside "::1" and port "8080"; "[::1]x" is refused
  // because something other than ':' follows the bracket.
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string::npos) return "The address names no host.";
    const std::string inside = host.substr(1, close - 1);
    const std::string after = host.substr(close + 1);
    if (!after.empty() && after.front() != ':') return "The address names no host.";
    if (!after.empty()) port = after.substr(1);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), isIpv6Character))
      return "\"" + host.substr(0, close + 1) + "\" is not a host name.";
    if (!after.empty() && port.empty()) return "The port must be a number from 1 to 65535.";
  } else {
    // Unbracketed, the first colon splits host from port: "host:80" gives "host" and "80". A bare
    // "::1" gives an empty host and is refused as naming no host.
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos) {
      port = host.substr(colon + 1);
      host.resize(colon);
      if (port.empty()) return "The port must be a number from 1 to 65535.";
    }
    if (host.empty()) return "The address names no host.";
    if (!std::all_of(host.begin(), host.end(), isHostCharacter) || host.front() == '.' ||
        host.front() == '-')
      return "\"" + host + "\" is not a host name.";
  }
  if (!port.empty()) {
    // At most five digits before stoi, so the conversion cannot overflow, and "65536" still
    // reaches the range check; "080" reads as 80.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
          return c >= '0' && c <= '9';
        }))
      return "The port must be a number from 1 to 65535.";
    const int number = std::stoi(port);
    if (number < 1 || number > 65535) return "The port must be a number from 1 to 65535.";
  }
  return {};
}

// With the three kinds this yields "searxng, yacy or opensearch".
std::string kindList() {
  std::string list;
  const std::vector<std::string> &kinds = web_sources::Kinds();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    list += (i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
  return list;
}

std::string trimmed(const std::string &text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // An all-blank text gives the empty string.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string WebSourceProblem(const std::string &entry) {
  const std::size_t colon = entry.find(':');
  // A colon at 0 means an empty kind.
  if (entry.empty() || colon == std::string::npos || colon == 0)
    return "Write a source as KIND:ADDRESS, for example searxng:https://searx.example.";
  // The service takes the kind and the scheme in any case, as it does.
  const std::string kind = entry.substr(0, colon);
  const std::vector<std::string> &kinds = web_sources::Kinds();
  if (std::find(kinds.begin(), kinds.end(), AsciiLowered(kind)) == kinds.end())
    return "\"" + kind + "\" is not a kind of source: use " + kindList() + ".";
  const std::string address = entry.substr(colon + 1);
  if (address.empty()) return "The source has no address.";
  // Bytes from 0x80 up pass here; only spaces, controls and DEL are refused.
  for (const char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return "An address holds no spaces or control characters.";
  std::string rest;
  if (StartsWithNoCase(address, "http://"))
    rest = address.substr(7);
  else if (StartsWithNoCase(address, "https://"))
    rest = address.substr(8);
  else
    return "The address must begin with http:// or https://.";
  return authorityProblem(rest.substr(0, rest.find_first_of("/?#")));
}

std::string MakeWebSourceEntry(const std::string &kind, const std::string &address) {
  std::string url = trimmed(address);
  // A scheme typed in capitals is still http or https.
  const std::size_t scheme = url.find("://");
  if (scheme != std::string::npos) {
    const std::string lower = AsciiLowered(url.substr(0, scheme));
    if (lower == "http" || lower == "https") url.replace(0, scheme, lower);
  }
  return kind + ":" + url;
}

std::vector<std::string> ReadWebSources(const SettingsStore &settings) {
  return settings.values(web_sources::kSection, web_sources::kName);
}

std::vector<std::string> UsableWebSources(const SettingsStore &settings,
                                          std::vector<std::string> *refused) {
  std::vector<std::string> usable;
  // Refused entries go out with their reason. Exact repeats are dropped silently and the first is
  // kept. The comparison is case-sensitive, so "searxng:x" and "SEARXNG:x" both stay.
  for (const std::string &entry : ReadWebSources(settings)) {
    if (const std::string problem = WebSourceProblem(entry); !problem.empty()) {
      if (refused) refused->push_back(entry + ": " + problem);
    } else if (std::find(usable.begin(), usable.end(), entry) == usable.end()) {
      usable.push_back(entry);
    }
  }
  return usable;
}

bool StoreWebSources(SettingsStore &settings, const std::vector<std::string> &sources,
                     std::string &error) {
  // The list is written as given; nothing here checks its entries.
  return settings.setValues(web_sources::kSection, web_sources::kName, sources, error);
}

}  // namespace trawlix
