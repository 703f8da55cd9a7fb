#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trawlix {

// The address of a document of the user's own search service that the browser pane cannot show as
// it is (a compressed file, say). The service serves such a document at
// "http://ADDRESS:PORT/doc?u=ENCODED", but its port may differ from one run to the next, and an
// address kept with a port (a result, a visit, a row of the master list) would die with it. The
// program therefore names the document "trawlix-doc:?u=ENCODED", with the service's own encoded
// value unchanged, and the browser's handler of that scheme fetches it from wherever the service
// answers now.
inline constexpr const char *kDocumentScheme = "trawlix-doc";
inline constexpr std::string_view kDocumentPrefix = "trawlix-doc:?u=";
// The service's path for its documents.
inline constexpr std::string_view kServiceDocumentPath = "/doc";

// Whether url is in the document scheme (whatever its form after the scheme).
bool IsDocumentAddress(std::string_view url);

// The service's encoded value of a well-formed document address: one u parameter and nothing
// else, in the characters a URL carries as they are. nullopt for anything else.
std::optional<std::string> DocumentKey(std::string_view url);

// The port-free address of url when it is a document of a service at one of hostsAndPorts
// ("127.0.0.1:47613", "[::1]:5000"): exactly "http://" + one of them + "/doc?u=" + a value that
// DocumentKey takes. Any other address comes back unchanged.
std::string PortFreeDocumentAddress(const std::string &url,
                                    const std::vector<std::string> &hostsAndPorts);

// The port-free address of a document address the program kept before it had the scheme: the
// local service on the loopback address (127.0.0.1 or [::1]) on any port. nullopt for any other.
std::optional<std::string> MendedDocumentAddress(std::string_view url);

// The address a document address stands for, decoded ("file:///usr/share/doc/x/changelog.gz"),
// so that a page written for other browsers can link to the document itself. nullopt when url is
// not a well-formed document address or its value does not decode to an address.
std::optional<std::string> WrappedAddress(std::string_view url);

// The request for a document's key at the service: "/doc?u=" + key.
std::string ServiceDocumentTarget(const std::string &key);

}  // namespace trawlix
