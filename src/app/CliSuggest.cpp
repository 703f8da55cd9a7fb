#include "app/CliSuggest.h"

#include "app/ArchiveModule.h"
#include "app/CliModule.h"
#include "app/CliService.h"
#include "app/SearchServiceLauncher.h"
#include "platform/net/ServiceHosts.h"
#include "platform/settings/SettingsStore.h"
#include "web/FetchUrl.h"
#include "web/SuggestionPages.h"

#include <cstdio>
#include <iostream>

namespace trawlix {

namespace {

using Query = std::vector<std::string> (*)(const std::string &, std::string_view,
                                           const PageFetcher &);

void AppendTo(void *sink, const char *bytes, std::size_t size) {
  static_cast<std::string *>(sink)->append(bytes, size);
}

// Asks a service as the window does, with the fetch of the network module, and prints the lines.
// setting names the host setting of the service, which host() picks from the hosts.
int RunQuery(const char *command, const char *operand, const std::vector<std::string> &args,
             Query query, const char *setting, std::string ServiceHosts::*host) {
  if (args.size() != 1) {
    std::cerr << "trawlix-cli: " << command << " needs one " << operand << "; quote it\n"
              << "usage: trawlix-cli " << command << " " << operand << "\n";
    return 2;
  }
  std::string problem;
  const auto fetch =
      reinterpret_cast<TrawlixFetchUrl>(LoadNetworkModuleEntry(TRAWLIX_FETCH_ENTRY, problem));
  if (fetch == nullptr) {
    std::cerr << "trawlix-cli: " << problem << "\n";
    return 1;
  }
  // The service the settings name, else the user's own; a child started for this command ends
  // with it.
  const SettingsStore settings;
  SearchServiceLauncher service;
  const std::optional<ServiceHosts> hosts =
      UseServiceForCommand(service, settings, settings.readHosts().*host,
                           std::string("To ask another service, set ") + setting +
                               " in section Hosts of the settings.");
  if (!hosts) return 1;
  // The module keeps its own copy of where the user's service answers, for the proof its
  // fetches must carry there.
  if (const std::optional<OwnSearchService> own = service.ownService()) {
    const auto useOwn = reinterpret_cast<TrawlixUseOwnService>(
        LoadNetworkModuleEntry(TRAWLIX_OWN_SERVICE_ENTRY, problem));
    if (useOwn == nullptr) {
      std::cerr << "trawlix-cli: " << problem << "\n";
      return 1;
    }
    useOwn(own->address.c_str(), own->port, own->secretFile.c_str());
  }
  const PageFetcher fetchPage = [fetch](const std::string &url) {
    std::string body;
    fetch(url.c_str(), kBrowserUserAgent, &AppendTo, &body);
    return body;
  };
  const std::vector<std::string> lines = query((*hosts).*host, args[0], fetchPage);
  std::string out;
  for (const std::string &line : lines) out += line + '\n';
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::cerr << "trawlix-cli: cannot write standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunSuggestCommand(const std::vector<std::string> &args) {
  return RunQuery("suggest", "PHRASE", args, &QuerySuggest, "Suggest", &ServiceHosts::suggest);
}

int RunSetsCommand(const std::vector<std::string> &args) {
  return RunQuery("sets", "ITEM[,ITEM...]", args, &QuerySets, "Sets", &ServiceHosts::sets);
}

}  // namespace trawlix
