#include "platform/net/OwnServiceProof.h"

#include "platform/net/DocumentAddress.h"
#include "platform/net/LocalServiceHttp.h"
#include "platform/wire/RequestProof.h"
#include "platform/secrets/SecretMemory.h"

namespace trawlix {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path as the service reads it: percent-escapes decoded, a malformed one kept as it is.
std::string decodedPath(const std::string &path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && hexValue(path[i + 1]) >= 0 &&
        hexValue(path[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2])));
      i += 2;
    } else {
      out.push_back(path[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> ServiceRequestProof(const OwnSearchService &service,
                                             const std::string &method, const std::string &target) {
  if (service.secretFile.empty()) return {};
  const std::string request = target.substr(0, target.find('#'));
  const std::size_t mark = request.find('?');
  const std::string path = decodedPath(request.substr(0, mark));
  const std::string query = mark == std::string::npos ? std::string() : request.substr(mark + 1);
  std::optional<std::string> secret = ReadServiceSecret(service.secretFile);
  if (!secret) return {};
  std::vector<std::string> headers =
      RequestProofHeaders(*secret, method, path.empty() ? "/" : path, query);
  WipeString(*secret);
  return headers;
}

std::vector<std::string> OwnServiceProof(const std::string &method, const std::string &url) {
  const std::optional<OwnSearchService> service = OwnDocumentService();
  if (!service) return {};
  const std::string base = LocalServiceBase(*service);
  if (url.compare(0, base.size(), base) != 0) return {};
  const std::string target = url.substr(base.size());
  // Another port that starts with the same digits is another service.
  if (!target.empty() && target.front() != '/' && target.front() != '?' && target.front() != '#')
    return {};
  return ServiceRequestProof(*service, method, target);
}

}  // namespace trawlix
