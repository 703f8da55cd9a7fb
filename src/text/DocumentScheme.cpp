#include "text/DocumentScheme.h"

#include "text/AsciiCase.h"
#include "text/PercentEncoding.h"

#include <cctype>

namespace trawlix {

namespace {

constexpr std::string_view kServiceDocumentQuery = "/doc?u=";

// A query value as a URL carries it: no "&" or "#" that would end it, no blank, nothing outside
// ASCII, and every "%" followed by two hexadecimal digits.
bool wellFormedValue(std::string_view value) {
  if (value.empty()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '%') {
      if (i + 2 >= value.size() || HexDigitValue(value[i + 1]) < 0 ||
          HexDigitValue(value[i + 2]) < 0)
        return false;
      i += 2;
      continue;
    }
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain && std::string_view("-._~!$'()*+,;=:@/?").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

// The value of a service document address "http://HOSTPORT/doc?u=VALUE" whose host and port
// pass accepts; nullopt for any other address.
template <typename HostTest>
std::optional<std::string> serviceDocumentKey(std::string_view url, HostTest accepts) {
  constexpr std::string_view scheme = "http://";
  if (!StartsWithNoCase(url, scheme)) return std::nullopt;
  const std::string_view rest = url.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (!accepts(rest.substr(0, slash))) return std::nullopt;
  const std::string_view target = rest.substr(slash);
  if (target.substr(0, kServiceDocumentQuery.size()) != kServiceDocumentQuery) return std::nullopt;
  const std::string_view value = target.substr(kServiceDocumentQuery.size());
  if (!wellFormedValue(value)) return std::nullopt;
  return std::string(value);
}


bool digitsOnly(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool IsDocumentAddress(std::string_view url) {
  return StartsWithNoCase(url, kDocumentScheme) &&
         url.size() > std::string_view(kDocumentScheme).size() &&
         url[std::string_view(kDocumentScheme).size()] == ':';
}

std::optional<std::string> DocumentKey(std::string_view url) {
  if (!StartsWithNoCase(url, kDocumentPrefix)) return std::nullopt;
  const std::string_view value = url.substr(kDocumentPrefix.size());
  if (!wellFormedValue(value)) return std::nullopt;
  return std::string(value);
}

std::string PortFreeDocumentAddress(const std::string &url,
                                    const std::vector<std::string> &hostsAndPorts) {
  const std::optional<std::string> key =
      serviceDocumentKey(url, [&hostsAndPorts](std::string_view hostAndPort) {
        for (const std::string &candidate : hostsAndPorts)
          if (!candidate.empty() && EqualsNoCase(hostAndPort, candidate)) return true;
        return false;
      });
  return key ? std::string(kDocumentPrefix) + *key : url;
}

std::optional<std::string> MendedDocumentAddress(std::string_view url) {
  const std::optional<std::string> key = serviceDocumentKey(url, [](std::string_view hostAndPort) {
    for (const std::string_view loopback : {std::string_view("127.0.0.1:"), std::string_view("[::1]:")})
      if (hostAndPort.substr(0, loopback.size()) == loopback)
        return digitsOnly(hostAndPort.substr(loopback.size()));
    return false;
  });
  if (!key) return std::nullopt;
  return std::string(kDocumentPrefix) + *key;
}

std::optional<std::string> WrappedAddress(std::string_view url) {
  const std::optional<std::string> key = DocumentKey(url);
  if (!key) return std::nullopt;
  // The key is well formed (every "%" followed by two digits), so all of it decodes.
  const std::string decoded = PercentDecode(*key);
  // An address: a scheme of letters, digits, "+", "-" or "." after a letter, then ":".
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(decoded[0])))
    return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(decoded[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  // Decoded text goes where addresses go: nothing that ends a line or an attribute.
  for (const char c : decoded)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  return decoded;
}

std::string ServiceDocumentTarget(const std::string &key) {
  return std::string(kServiceDocumentQuery) + key;
}

}  // namespace trawlix
