#pragma once

#include <string>

namespace trawlix {

class SearchServiceLauncher;
class SettingsStore;

// For a command of trawlix-cli whose host setting `setting` (in section Hosts) is host: when host
// is the built-in default, the user's own search service, found or started as the program does
// (its child lives as long as launcher), and the current hosts moved to where it answers. Any
// other host was the user's choice and is used as it is. False, after saying why on standard
// error, when the default was meant and no service of the user's can be had: nothing is then
// sent anywhere. otherChoice tells the user how to name another service.
bool UseServiceForCommand(SearchServiceLauncher &launcher, const SettingsStore &settings,
                          const std::string &host, const std::string &otherChoice);

}  // namespace trawlix
