/*
 * Rewrites service host settings: only values still at the embedded default move to the real
 * address, and a host setting becomes a base address.
 */
#include "platform/net/ServiceHosts.h"

namespace trawlix {

ServiceHosts WithEmbeddedServiceAt(ServiceHosts hosts, const std::string &hostAndPort) {
  const std::string local = ServiceHosts::kLocalService;
  for (std::string *host : {&hosts.searchApi, &hosts.help, &hosts.suggest, &hosts.sets}) {
    if (*host == local) *host = hostAndPort;
  }
  for (std::string *site : {&hosts.accounts, &hosts.providerSite}) {
    if (*site == "http://" + local) *site = "http://" + hostAndPort;
  }
  return hosts;
}

std::string HostBase(const std::string &host, const char *defaultScheme) {
  if (host.find("://") != std::string::npos) {
    std::string base = host;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
  }
  return std::string(defaultScheme) + "://" + host;
}

}  // namespace trawlix
