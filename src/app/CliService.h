#pragma once

#include "platform/net/ServiceHosts.h"

#include <optional>
#include <string>

namespace trawlix {

class SearchServiceLauncher;
class SettingsStore;

// The hosts a command of trawlix-cli uses, for a command whose host setting (in section Hosts) is
// host: when host is the built-in default, the user's own search service, found or started as the
// program does (its child lives as long as launcher), and the settings' hosts moved to where it
// answers. Any other host was the user's choice, and the settings' hosts are used as they are.
// nullopt, after saying why on standard error, when the default was meant and no service of the
// user's can be had: nothing is then sent anywhere. otherChoice tells the user how to name
// another service.
std::optional<ServiceHosts> UseServiceForCommand(SearchServiceLauncher &launcher,
                                                 const SettingsStore &settings,
                                                 const std::string &host,
                                                 const std::string &otherChoice);

}  // namespace trawlix
