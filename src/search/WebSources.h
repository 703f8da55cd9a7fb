#pragma once

#include <string>
#include <vector>

namespace trawlix {

class SettingsStore;

// The web search engines the user lets the local search service ask: SearXNG instances, YaCy
// peers and engines with an OpenSearch description. Each is an entry "KIND:URL", the way the
// service takes it (`serve --web KIND:URL`). None by default: then no query leaves the computer.
namespace web_sources {

inline constexpr const char *kSection = "SearchService";
inline constexpr const char *kName = "Sources";
// The kinds the service knows, in the order the dialog offers them.
inline const std::vector<std::string> &Kinds() {
  static const std::vector<std::string> kinds{"searxng", "yacy", "opensearch"};
  return kinds;
}

}  // namespace web_sources

// Why entry cannot be a web source, for the user; empty when it can. An entry is one of the kinds,
// a colon and an http or https address with a host (an IPv6 host in brackets, a port from 1 to
// 65535), without spaces, control characters, or a user name or password (the entry is shown on
// the status line and kept in a plain settings file). Kind and scheme may be written in any
// case, as the service takes them. Stricter than the service where they differ, so that
// whatever the program hands the service is taken: one entry it refuses keeps it from starting.
std::string WebSourceProblem(const std::string &entry);

// kind and address as one entry, the address trimmed.
std::string MakeWebSourceEntry(const std::string &kind, const std::string &address);

// The sources in the settings, as written there (trimmed, empty entries dropped), good or not.
std::vector<std::string> ReadWebSources(const SettingsStore &settings);
// The good ones among the sources in the settings, without repeats; each one left out goes to
// refused as "ENTRY: problem".
std::vector<std::string> UsableWebSources(const SettingsStore &settings,
                                          std::vector<std::string> *refused = nullptr);
// Stores the list in place of the one in the settings. False with the reason when the settings
// cannot be written.
bool StoreWebSources(SettingsStore &settings, const std::vector<std::string> &sources,
                     std::string &error);

}  // namespace trawlix
