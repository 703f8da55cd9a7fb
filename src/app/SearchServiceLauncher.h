#pragma once

#include "platform/net/ServiceHosts.h"
#include "platform/net/VisitedPageSender.h"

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
  std::string secretFile;  // the owner's secret, by which the service proves it is ours
  // Where the service of ours in use answers ("ADDRESS:PORT"), owner-only: how the command line
  // and the program's other windows find it when it is not at the planned address.
  std::string addressFile;
  std::string address;     // where it should answer
  int port = 0;
  // Sources in the settings that are no web sources, each "ENTRY: problem": left out of the
  // arguments, since the service refuses to start with one it cannot use, and named in the log.
  std::vector<std::string> refusedSources;
};

// The service as the program starts it: `trawlix-searchd serve` on address:port with its index in
// dataFolder/index, messages to dataFolder/searchd.log, the secret in dataFolder/searchd.secret,
// where it answers recorded in dataFolder/searchd.address, and seedFolder (when not empty)
// indexed in the background, and one `--web KIND:URL` per web source the service may ask besides its
// index (none: no query leaves the computer).
SearchServicePlan MakeSearchServicePlan(const std::string &program, const std::string &dataFolder,
                                        const std::string &address, int port,
                                        const std::string &seedFolder,
                                        const std::vector<std::string> &webSources = {});

// The plan for this run, or nullopt when the program must not start the service: the search host
// is not the built-in default (the user or a test chose another service), the setting
// SearchService/AutoStart is false, or trawlix-searchd is not in programFolder. The seed folder
// is SearchService/Seed, /usr/share/doc by default (an empty value: none); the web sources are
// the usable ones of SearchService/Sources (UsableWebSources), the others in refusedSources.
std::optional<SearchServicePlan> PlanSearchService(const ServiceHosts &hosts,
                                                   const SettingsStore &settings,
                                                   const std::string &programFolder,
                                                   const std::string &dataFolder);

// The folder of the user's own service (its secret, index, log and address record):
// trawlix/searchd in the user's data folder (under $XDG_DATA_HOME).
std::string SearchServiceDataFolder();

// Whether something accepts connections at address:port (within a fraction of a second).
bool SomethingAnswers(const std::string &address, int port);

// Makes the owner's secret file when it is missing (random, readable by its owner only) and
// makes an existing one readable by its owner only. False with a reason when it cannot.
bool EnsureServiceSecret(const std::string &path, std::string &error);

// Whether the service at address:port proves that it knows the secret in secretFile: it must
// answer a fresh random challenge with its HMAC under the secret, within a second.
bool ServiceProvesItIsOurs(const std::string &address, int port, const std::string &secretFile);

// What ensureServing() found or did.
struct ServiceCheck {
  bool ok = false;         // a service of ours answers at hostAndPort()
  bool restarted = false;  // it had to be started again
  std::string message;     // why not, for the user, when !ok
  std::string notice;      // what the user should know although it serves
};

// Starts the local search service as a child process and stops it (terminate, then kill) when
// destroyed. The child also ends when the program dies without cleaning up (it asks the kernel
// for a signal when its parent goes), so it never outlives the program that started it.
//
// The program talks only to a service that proves it is the user's own (see
// ServiceProvesItIsOurs): one that answers at the planned address without proof (another
// account's, say) is left alone and ours is started on a free loopback port instead.
// hostAndPort() tells the program where to send its requests. Where ours answers is recorded in
// the plan's address file, so that the command line and other windows find it on whatever port
// it had to take; the record goes when the child it names is stopped.
class SearchServiceLauncher {
public:
  SearchServiceLauncher();
  ~SearchServiceLauncher();
  SearchServiceLauncher(const SearchServiceLauncher &) = delete;
  SearchServiceLauncher &operator=(const SearchServiceLauncher &) = delete;

  // Uses a service of ours that already answers (one that another window or command started):
  // the one the address file names, else the one at the plan's address; else starts one, at the
  // planned port when it is free and at a free one otherwise, and waits (a few seconds at most)
  // until it answers. True when a service of ours serves at hostAndPort().
  bool start(const SearchServicePlan &plan);
  // The same without starting one, for a user who does not let the program start it;
  // whyNoStart says so when none of ours answers.
  bool find(const SearchServicePlan &plan, const std::string &whyNoStart);
  // Why the last start(), find() or ensureServing() found no service of ours, for the user.
  std::string problem() const;
  // "ADDRESS:PORT" of the service of ours in use; empty before a successful start().
  std::string hostAndPort() const;
  // The service of ours in use with its secret; nullopt before a successful start().
  std::optional<OwnSearchService> ownService() const;
  // Before a search: whether our service still answers, and when it does not (it was stopped
  // or crashed), one attempt to start it again as start() did (or to find one as find() did).
  // Call at most once per search.
  ServiceCheck ensureServing();
  // Starts the service anew from plan (other web sources, say): this launcher's own child is
  // stopped and started again, and waited for as start() does. A service of ours that another
  // window or command started is not this launcher's to stop: it goes on serving as it was
  // started, notice says so, and plan is what the next start uses.
  ServiceCheck restart(const SearchServicePlan &plan);
  // Whether this launcher's child process runs.
  bool running() const;
  void stop();

private:
  bool useAnswering();
  bool startChild(const std::string &listen);
  void forget();
  std::string describeProblem(bool again) const;

  std::optional<SearchServicePlan> plan_;
  bool mayStart_ = false;    // start() may start a child; find() only looks
  std::string whyNoStart_;   // find()'s reason, for the user
  std::unique_ptr<QProcess> process_;
  std::string address_;
  int port_ = 0;
  std::vector<std::string> strangers_;  // "ADDRESS:PORT" that answered without proof
  std::string setupError_;              // the secret could not be made or protected
  std::string problem_;
};

// The user's own service for the program or the command line when they mean the built-in default
// service: found (see SearchServiceLauncher::find), or started as the settings allow
// (PlanSearchService with programFolder and dataFolder). ok when one of ours answers at
// launcher.hostAndPort(); otherwise message says why, for the user.
ServiceCheck ProvideOwnSearchService(SearchServiceLauncher &launcher, const SettingsStore &settings,
                                     const std::string &programFolder,
                                     const std::string &dataFolder);

}  // namespace trawlix
