// trawlix-searchd: the local search service of Trawlix.
//
//   trawlix-searchd index [--db DIR] [--max-file-kb N] PATH|URL...
//   trawlix-searchd serve [--db DIR] [--listen ADDRESS:PORT] [--keys FILE] [--secret FILE]
//                         [--shard DIR|tcp://HOST:PORT]... [--seed PATH]...
//                         [--seed-max-files N] [--seed-max-file-kb N]
//                         [--tls-cert FILE --tls-key FILE] [--web SOURCE]...
//   trawlix-searchd keys add|list|revoke [KEY] --keys FILE
//
// The index defaults to $XDG_DATA_HOME/trawlix/searchd/index (~/.local/share/...), the one the
// program's own service uses. "serve" prints "listening on http://ADDRESS:PORT" (https with
// --tls-cert and --tls-key) as its first line and answers until SIGTERM or SIGINT.

#include "searchd/Indexer.h"
#include "searchd/KeyStore.h"
#include "searchd/Service.h"
#include "searchd/web/WebSearch.h"

#include "platform/wire/StopSignals.h"
#include "text/SettingText.h"

#include <xapian.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace trawlix::searchd;

namespace {

// One text serves both outputs: usage() prints it to standard error after a mistake, and help()
// prints it to standard output when asked.
constexpr const char *kUsage =
    "usage: trawlix-searchd index [--db DIR] [--max-file-kb N] PATH|URL...\n"
    "       trawlix-searchd serve [--db DIR] [--listen ADDRESS:PORT] [--keys FILE]\n"
    "                             [--secret FILE] [--shard DIR|tcp://HOST:PORT]...\n"
    "                             [--seed PATH]... [--seed-max-files N] [--seed-max-file-kb N]\n"
    "                             [--tls-cert FILE --tls-key FILE] [--web SOURCE]...\n"
    "       trawlix-searchd keys add --keys FILE\n"
    "       trawlix-searchd keys list --keys FILE\n"
    "       trawlix-searchd keys revoke KEY --keys FILE\n"
    "\n"
    "index   adds HTML and text files, folders and http:// pages to the index\n"
    "serve   answers searches (127.0.0.1:47613 unless told otherwise); with --keys only the\n"
    "        keys listed in FILE are accepted, otherwise any key; with --shard it searches\n"
    "        the shards named (index folders, xapian-tcpsrv servers) as one index; with\n"
    "        --secret it proves itself to its owner's program and indexes the pages the\n"
    "        program's user visits (sent signed, from this machine only); with\n"
    "        --tls-cert and --tls-key (PEM files, the key readable by its owner only) it\n"
    "        answers over https only; with --web it searches the web search engines\n"
    "        named as well (searxng:URL of a SearXNG instance, yacy:URL of a YaCy peer,\n"
    "        opensearch:URL of an OpenSearch description) and merges their results with\n"
    "        the index's; only the query is sent to them, nothing is sent anywhere without\n"
    "        --web\n"
    "keys    gives out, lists and takes back the keys of a service started with --keys\n";

// Wrong use: the usage on standard error, exit status 2.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Asked for: the usage on standard output, exit status 0.
int help() {
  std::fputs(kUsage, stdout);
  return 0;
}

// Looks at every argument before any option is parsed, so "index --db -h" shows the help and does
// not take "-h" as the folder.
bool wantsHelp(const std::vector<std::string> &args) {
  for (const std::string &arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

// XDG_DATA_HOME counts only when it is an absolute path; a relative or empty value falls back to
// HOME. With HOME=/home/u the result is /home/u/.local/share/trawlix/searchd/index. With HOME
// unset or empty, the folder is relative to the current directory.
std::string defaultIndex() {
  const char *data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char *home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : ".") + "/.local/share";
  }
  return base + "/trawlix/searchd/index";
}

// A whole number in [low, high], read as the program reads its settings; throws
// std::invalid_argument otherwise.
long number(const std::string &text, long low, long high) {
  // The bounds are longs, so a value WholeNumber accepts always fits the narrowing cast below.
  const std::optional<long long> value = trawlix::WholeNumber(text, low, high);
  if (!value) throw std::invalid_argument("not a number in range: " + text);
  return static_cast<long>(*value);
}

// "ADDRESS:PORT", "[IPV6]:PORT" or "PORT" (on the loopback address).
void parseListen(const std::string &text, ServiceOptions &options) {
  // The split is at the last colon so that colons inside a bracketed IPv6 address stay in it:
  // "[::1]:8080" gives address "::1" and port 8080. "8080" with no colon sets only the port, and
  // ":8080" throws for want of an address. The throw reaches main, which answers with the usage.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    options.port = static_cast<int>(number(text, 0, 65535));
    return;
  }
  std::string address = text.substr(0, colon);
  // Brackets are stripped only when both are there.
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  if (address.empty()) throw std::invalid_argument("no address in " + text);
  options.address = address;
  options.port = static_cast<int>(number(text.substr(colon + 1), 0, 65535));
}

// The progress line on a terminal, redrawn at most ten times a second.
class ProgressLine {
public:
  // The line is drawn only when standard error is a terminal, so redirected output gets no escape
  // sequences.
  ProgressLine() : live_(::isatty(STDERR_FILENO) == 1) {}
  void show(const IndexStats &stats, const std::string &current) {
    if (!live_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // Long names keep their last 47 bytes behind "...", 50 in all. A 60-byte path shows "..."
    // followed by its bytes 13 to 59.
    std::string name = current.size() > 50 ? "..." + current.substr(current.size() - 47) : current;
    // "\r\033[K" returns to the start of the line and erases it, so each redraw replaces the last.
    std::fprintf(stderr, "\r\033[K%zu indexed, %zu unchanged, %zu skipped  %s", stats.indexed,
                 stats.unchanged, stats.skipped, name.c_str());
    shown_ = true;
  }
  // Called before any other message to standard error, so that message starts on a clean line and
  // is not appended to the progress text.
  void clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

private:
  bool live_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

int runIndex(const std::vector<std::string> &args) {
  if (wantsHelp(args)) return help();
  std::string db = defaultIndex();
  IndexLimits limits;
  std::vector<std::string> sources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // An option given as the last argument has no value; it falls through to the "--" branch and
    // gives the usage.
    if (arg == "--db" && i + 1 < args.size()) {
      db = args[++i];
    } else if (arg == "--max-file-kb" && i + 1 < args.size()) {
      // Kilobytes become bytes by the shift: 64 gives 65536. The cap of 1048576 kB is 1 GiB.
      limits.maxFileBytes = static_cast<std::size_t>(number(args[++i], 1, 1048576)) << 10;
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      sources.push_back(arg);
    }
  }
  if (sources.empty()) return usage();
  ProgressLine progress;
  Indexer::Callbacks callbacks;
  callbacks.progress = [&](const IndexStats &stats, const std::string &current) {
    progress.show(stats, current);
  };
  callbacks.skipped = [&](const std::string &source, const std::string &reason) {
    progress.clear();
    std::fprintf(stderr, "trawlix-searchd: skipped %s: %s\n", source.c_str(), reason.c_str());
  };
  try {
    Indexer indexer(db, limits);
    const IndexStats stats = indexer.run(sources, callbacks);
    progress.clear();
    // The count comes from a separate reader opened on the folder after the run, while the indexer
    // is still in scope.
    std::printf("%zu indexed, %zu unchanged, %zu skipped, %zu removed; %u documents in %s\n",
                stats.indexed, stats.unchanged, stats.skipped, stats.removed,
                Xapian::Database(db).get_doccount(), db.c_str());
    // A path or address named on the command line that could not be indexed is a failure.
    if (stats.failed > 0) return 1;
  } catch (const Xapian::DatabaseLockError &) {
    progress.clear();
    std::fprintf(stderr, "trawlix-searchd: %s is being written by another process; try again "
                         "when it has finished\n", db.c_str());
    return 1;
  } catch (const Xapian::Error &failure) {
    progress.clear();
    std::fprintf(stderr, "trawlix-searchd: %s\n", failure.get_description().c_str());
    return 1;
  }
  return 0;
}

int runServe(const std::vector<std::string> &args) {
  if (wantsHelp(args)) return help();
  ServiceOptions options;
  options.dbPath = defaultIndex();
  // The background run is bounded so that a first start over a large folder stays quick.
  options.seedLimits.maxFileBytes = 32u << 10;
  options.seedLimits.maxFiles = 20000;
  options.seedLimits.lowPriority = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // A value-taking option without a following argument is not matched by any branch and ends in
    // the usage.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--db" && hasValue) {
      options.dbPath = args[++i];
    } else if (arg == "--listen" && hasValue) {
      parseListen(args[++i], options);
    } else if (arg == "--keys" && hasValue) {
      options.keyFile = args[++i];
    } else if (arg == "--secret" && hasValue) {
      options.secretFile = args[++i];
    } else if (arg == "--tls-cert" && hasValue) {
      options.tls.certificate = args[++i];
    } else if (arg == "--tls-key" && hasValue) {
      options.tls.key = args[++i];
    } else if (arg == "--shard" && hasValue) {
      options.shards.push_back(args[++i]);
    } else if (arg == "--web" && hasValue) {
      // Checked here, so that a mistyped source is said at once rather than at the first search.
      const std::string &entry = args[++i];
      try {
        // The source made here is discarded; the call only proves the entry well formed before the
        // service starts.
        trawlix::searchd::web::MakeSource(entry, options.webLimits);
      } catch (const std::invalid_argument &bad) {
        std::fprintf(stderr, "trawlix-searchd: %s\n", bad.what());
        return 2;
      }
      options.webSources.push_back(entry);
    } else if (arg == "--seed" && hasValue) {
      options.seed.push_back(args[++i]);
    } else if (arg == "--seed-max-files" && hasValue) {
      options.seedLimits.maxFiles = static_cast<std::size_t>(number(args[++i], 1, 10000000));
    } else if (arg == "--seed-max-file-kb" && hasValue) {
      options.seedLimits.maxFileBytes = static_cast<std::size_t>(number(args[++i], 1, 1048576))
                                        << 10;
    } else {
      // Unlike index, serve takes no bare arguments: anything unmatched is a misuse.
      return usage();
    }
  }

  // Exactly one of the two given is refused with status 2.
  if (options.tls.certificate.empty() != options.tls.key.empty()) {
    std::fputs("trawlix-searchd: --tls-cert and --tls-key go together: give both or neither\n",
               stderr);
    return 2;
  }

  // The stop signals are routed to a descriptor before the service exists, so service.run can wait
  // on them along with its own work.
  const int signalFd = trawlix::StopSignalsToDescriptor();
  if (signalFd < 0) {
    std::perror("trawlix-searchd: signalfd");
    return 1;
  }

  // Option parsing lies outside this try: a bad number or --listen value throws
  // std::invalid_argument up to main, which prints the usage, rather than being reported here with
  // status 1.
  try {
    Service service(options);
    // An address containing a colon is IPv6 and is shown in brackets so that the port after it
    // stays readable.
    std::string shown = options.address.find(':') != std::string::npos
                            ? "[" + options.address + "]"
                            : options.address;
    std::printf("listening on %s://%s:%d\n", options.tls.enabled() ? "https" : "http",
                shown.c_str(), service.port());
    // Standard output into a pipe is fully buffered; without the flush, a parent waiting for this
    // first line would wait until exit.
    std::fflush(stdout);
    service.run(signalFd);
  } catch (const Xapian::Error &failure) {
    std::fprintf(stderr, "trawlix-searchd: %s\n", failure.get_description().c_str());
    return 1;
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "trawlix-searchd: %s\n", failure.what());
    return 1;
  }
  return 0;
}

// The operator's key commands: "add", "list" and "revoke KEY", each with --keys FILE.
int runKeys(const std::vector<std::string> &args) {
  if (wantsHelp(args)) return help();
  std::string file;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Any other word starting with "-" is taken for an unknown option, so a key written with a
    // leading "-" cannot be revoked this way.
    if (args[i] == "--keys" && i + 1 < args.size())
      file = args[++i];
    else if (args[i].starts_with("-"))
      return usage();
    else
      words.push_back(args[i]);
  }
  if (file.empty() || words.empty()) return usage();
  // Filled by whichever key function fails; the single message at the end reports it for add, list
  // and revoke alike.
  std::string error;
  const std::string &command = words[0];
  if (command == "add" && words.size() == 1) {
    // The new key is printed only after AddKey has stored it; a failure in either step prints the
    // error instead and exits 1.
    const std::optional<std::string> key = NewKey(error);
    if (key && AddKey(file, *key, error)) {
      std::printf("%s\n", key->c_str());
      return 0;
    }
  } else if (command == "list" && words.size() == 1) {
    if (const auto keys = ListKeys(file, error)) {
      for (const std::string &key : *keys) std::printf("%s\n", key.c_str());
      return 0;
    }
  } else if (command == "revoke" && words.size() == 2) {
    if (RevokeKey(file, words[1], error)) return 0;
  } else {
    return usage();
  }
  std::fprintf(stderr, "trawlix-searchd: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  // Drops the program's own name, so args[0] is the command.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  // The word "help" is accepted only as the command itself, not after one.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return help();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Bad numbers and addresses raise std::invalid_argument or std::out_of_range from parsing; both
  // end here as a misuse with the usage and status 2.
  try {
    if (args[0] == "index") return runIndex(rest);
    if (args[0] == "serve") return runServe(rest);
    if (args[0] == "keys") return runKeys(rest);
  } catch (const std::invalid_argument &) {
    return usage();
  } catch (const std::out_of_range &) {
    return usage();
  }
  // An unknown command gets the usage too.
  return usage();
}
