#include "platform/net/OwnServiceProof.h"

#include "platform/net/DocumentAddress.h"
#include "platform/net/LocalServiceHttp.h"
#include "platform/wire/RequestProof.h"
#include "platform/secrets/SecretMemory.h"
#include "text/PercentEncoding.h"

namespace trawlix {

std::vector<std::string> ServiceRequestProof(const OwnSearchService &service,
                                             const std::string &method, const std::string &target) {
  if (service.secretFile.empty()) return {};
  const std::string request = target.substr(0, target.find('#'));
  const std::size_t mark = request.find('?');
  // The path as the service reads it, decoded by the same code, or the proof would not match.
  const std::string path = PercentDecode(request.substr(0, mark));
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
