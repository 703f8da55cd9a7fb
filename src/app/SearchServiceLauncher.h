#pragma once

#include "platform/ServiceHosts.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QProcess;

namespace trawlix {

class SettingsStore;

// How to start the local search service: the program, its arguments, and where its messages go.
struct SearchServicePlan {
  std::string program;
  std::vector<std::string> arguments;
  std::string logFile;
  std::string address;  // where it will answer
  int port = 0;
};

// The service as the program starts it: `trawlix-searchd serve` on address:port with its index in
// dataFolder/index, messages to dataFolder/searchd.log, and seedFolder (when not empty) indexed
// in the background.
SearchServicePlan MakeSearchServicePlan(const std::string &program, const std::string &dataFolder,
                                        const std::string &address, int port,
                                        const std::string &seedFolder);

// The plan for this run, or nullopt when the program must not start the service: the search host
// is not the built-in default (the user or a test chose another service), the setting
// SearchService/AutoStart is false, or trawlix-searchd is not in programFolder. The seed folder
// is SearchService/Seed, /usr/share/doc by default (an empty value: none).
std::optional<SearchServicePlan> PlanSearchService(const ServiceHosts &hosts,
                                                   const SettingsStore &settings,
                                                   const std::string &programFolder,
                                                   const std::string &dataFolder);

// Whether something accepts connections at address:port (within a fraction of a second).
bool SomethingAnswers(const std::string &address, int port);

// Starts the local search service as a child process and stops it (terminate, then kill) when
// destroyed. The child also ends when the program dies without cleaning up (it asks the kernel
// for a signal when its parent goes), so it never outlives the program that started it.
class SearchServiceLauncher {
public:
  SearchServiceLauncher();
  ~SearchServiceLauncher();
  SearchServiceLauncher(const SearchServiceLauncher &) = delete;
  SearchServiceLauncher &operator=(const SearchServiceLauncher &) = delete;

  // Starts the service unless something already answers at the plan's address; waits (a few
  // seconds at most) until it answers. True when this launcher's child is serving.
  bool start(const SearchServicePlan &plan);
  bool running() const;
  void stop();

private:
  std::unique_ptr<QProcess> process_;
};

}  // namespace trawlix
