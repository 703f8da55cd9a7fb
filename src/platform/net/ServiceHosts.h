#pragma once

#include <string>

namespace trawlix {

// The hosts of the outside services, as "host" or "host:port". Every default points at the local
// search service that ships with the program, so a fresh installation works without the network.
// A plain value: the program keeps one for its run (start-up fills it from the settings and moves
// it when its own service moves), a command keeps its own, and each part that asks a service is
// handed the hosts, or the one host it needs, by whoever owns them.
struct ServiceHosts {
  static constexpr const char *kLocalService = "127.0.0.1:47613";

  std::string searchApi = kLocalService;  // SOAP endpoint and service description, plain http
  std::string help = kLocalService;       // the help pages, plain http
  std::string suggest = kLocalService;    // the suggestion pages, plain http
  std::string sets = kLocalService;       // the related-items pages, plain http
  // Where keys are issued. A bare host is reached over https; a value with its own scheme is used
  // as it is, which the local service (plain http only) needs.
  std::string accounts = std::string("http://") + kLocalService;
  // The name of the key provider's web site, shown in the key prompt.
  std::string providerSite = std::string("http://") + kLocalService;
};

// The hosts with every one still at the embedded service's default address moved to
// hostAndPort ("ADDRESS:PORT"), where the program's own service really answers; hosts the user set
// stay as they are.
ServiceHosts WithEmbeddedServiceAt(ServiceHosts hosts, const std::string &hostAndPort);

// "scheme://host" for a host setting: the setting itself when it names a scheme.
std::string HostBase(const std::string &host, const char *defaultScheme);

}  // namespace trawlix
