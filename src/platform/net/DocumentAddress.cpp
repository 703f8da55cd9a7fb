/*
 * Keeps, under one mutex, where the user's own search service answers, and uses it along with the
 * built-in local service address to decide which result addresses PortFreeDocumentAddress makes
 * port-free.
 */
#include "platform/net/DocumentAddress.h"

#include "platform/net/ServiceHosts.h"

#include <mutex>
#include <vector>

namespace trawlix {

namespace {

std::string hostAndPortOf(const OwnSearchService &service) {
  // A colon marks an IPv6 address, which is bracketed as in URLs: ::1 on port 8080 gives
  // [::1]:8080.
  const bool v6 = service.address.find(':') != std::string::npos;
  return (v6 ? "[" + service.address + "]" : service.address) + ":" +
         std::to_string(service.port);
}

std::mutex serviceMutex;
std::optional<OwnSearchService> ownService;

}  // namespace

void SetOwnDocumentService(std::optional<OwnSearchService> service) {
  std::lock_guard lock(serviceMutex);
  ownService = std::move(service);
}

std::optional<OwnSearchService> OwnDocumentService() {
  std::lock_guard lock(serviceMutex);
  return ownService;
}

std::string KeptResultAddress(const std::string &url) {
  std::vector<std::string> services{ServiceHosts::kLocalService};
  // The own service is read once, so one call works on one snapshot.
  if (const std::optional<OwnSearchService> own = OwnDocumentService())
    services.push_back(hostAndPortOf(*own));
  return PortFreeDocumentAddress(url, services);
}

}  // namespace trawlix
