#include "app/CliService.h"

#include "app/CliModule.h"
#include "app/SearchServiceLauncher.h"
#include "platform/net/DocumentAddress.h"
#include "platform/settings/SettingsStore.h"

#include <iostream>

namespace trawlix {

std::optional<ServiceHosts> UseServiceForCommand(SearchServiceLauncher &launcher,
                                                 const SettingsStore &settings,
                                                 const std::string &host,
                                                 const std::string &otherChoice) {
  const ServiceHosts hosts = settings.readHosts();
  if (host != ServiceHosts::kLocalService) return hosts;
  // Whatever holds the default address may be another account's program: only a service that
  // proves it knows the user's secret is sent a key or a query.
  const ServiceCheck check =
      ProvideOwnSearchService(launcher, settings, CliProgramFolder(), SearchServiceDataFolder());
  if (!check.ok) {
    std::cerr << "trawlix-cli: " << check.message << "\n" << otherChoice << "\n";
    return std::nullopt;
  }
  // Requests to it carry the user's proof, which it asks of everything but its identity.
  SetOwnDocumentService(launcher.ownService());
  return WithEmbeddedServiceAt(hosts, launcher.hostAndPort());
}

}  // namespace trawlix
