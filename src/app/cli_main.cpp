// trawlix-cli: the program's search, tag stripping and web archives from a shell, for scripts and
// benchmarks.
#include "app/ArchiveModule.h"
#include "app/CliMail.h"
#include "app/CliModule.h"
#include "app/CliService.h"
#include "app/CliSuggest.h"
#include "app/SearchServiceLauncher.h"
#include "platform/files/ImportFile.h"
#include "platform/store/ProgramDatabase.h"
#include "platform/secrets/SecretMemory.h"
#include "platform/net/ServiceHosts.h"
#include "platform/settings/SettingsStore.h"
#include "platform/files/TextFile.h"
#include "search/AccessKey.h"
#include "search/MasterList.h"
#include "search/SearchDriver.h"
#include "text/MasterListFormats.h"
#include "text/StripHtml.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

int RunCullCommand(const std::vector<std::string> &args);

namespace {

using namespace trawlix;

constexpr const char *kUsage =
    "usage: trawlix-cli search [--endpoint URL] [--results N] [--start S] [--key-file FILE] "
    "PHRASE\n"
    "  Runs the program's search and prints one line per stored result:\n"
    "  index, result number, title, URL, snippet, summary, separated by tabs.\n"
    "  Without --start the search is \"Do Search\"; with it, \"Do Search Starting At:\".\n"
    "  The key comes from the settings, or from the first line of FILE. A failure prints the\n"
    "  program's message, then its cause on a line starting \"Cause: \".\n"
    "  Without --endpoint and another SearchApi host in the settings, the search goes only to\n"
    "  your own local service (started for the search when none runs), never to another\n"
    "  program on its port, which also asks the web sources of SearchService/Sources in the\n"
    "  settings; which of them answered is said on standard error.\n"
    "usage: trawlix-cli strip-html < PAGE > TEXT\n"
    "  Turns HTML on standard input into plain text on standard output, as the program does\n"
    "  with result titles and snippets. A NUL byte ends the input.\n"
    "usage: trawlix-cli mht URL FILE\n"
    "  Fetches the page at URL (the page only) and saves it as an MHT web archive to FILE,\n"
    "  replacing an existing file.\n"
    "usage: trawlix-cli suggest PHRASE\n"
    "  Asks the Suggest service (setting Hosts/Suggest) for completions of PHRASE and prints\n"
    "  the lines the suggestions window lists, \"term => count\", one a line.\n"
    "usage: trawlix-cli sets ITEM[,ITEM...]\n"
    "  Asks the Sets service (setting Hosts/Sets) for items that belong with the items and\n"
    "  prints them one a line.\n"
    "usage: trawlix-cli cull [--common FILE] < TEXT\n"
    "  Prints the distinct words of the text, one per line, in the document window's order,\n"
    "  leaving out the words of the common-words FILE.\n"
    "usage: trawlix-cli mail --to ADDR [--cc ADDR] [--subject S] [--attach FILE] < BODY\n"
    "  Sends standard input as the text of a mail, with FILE attached, through the server and\n"
    "  from the sender of mail.ini in the settings folder, as \"Send Mail\" does.\n"
    "usage: trawlix-cli export --format ris|csl-json|bookmarks [--out FILE]\n"
    "  Writes the master list as RIS, CSL-JSON or a browser's bookmark file to FILE, or to\n"
    "  standard output.\n"
    "usage: trawlix-cli import FILE\n"
    "  Adds the pages of a bookmark file (Firefox, Chromium) or a RIS file to the master list,\n"
    "  leaving out addresses already on it; all of them or, on any error, none.\n";

// Tabs, line breaks and backslashes inside a field would break the line format; any other
// control character the server sent (ESC, BEL, ...) could drive the user's terminal, so it is
// shown as \xNN.
std::string escapeField(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\\': out += "\\\\"; break;
    default:
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        static constexpr char kHex[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xf]);
      } else {
        out.push_back(c);
      }
    }
  }
  return out;
}

std::string terminalText(std::string text) {
  for (char &c : text)
    if (c == '\r') c = '\n';
  return text;
}

// A search shown on a terminal: the phrase and numbers come from the arguments; only its messages
// and the page it would open matter, as a terminal has no progress display or result lists.
class TerminalView : public SearchForm, public SearchMessages {
public:
  std::string phrase;
  int results = 10;
  int start = 0;
  bool failed = false;

  std::string searchText() const override { return phrase; }
  int resultsWanted() const override { return results; }
  int startIndex() const override { return start; }
  void browseURL(const std::string &url) override {
    std::cerr << "A key can be obtained at " << url << "\n";
  }
  void showMessage(const std::string &text) override {
    failed = true;
    std::cerr << terminalText(text) << "\n";
  }
  // The fixed message, then what lay behind it on a line of its own.
  void showFailure(const std::string &text, const std::string &cause) override {
    showMessage(text);
    std::cerr << "Cause: " << terminalText(cause) << "\n";
  }
  // Which web sources answered and which were left out: news, not a failure, and kept off
  // standard output, whose lines are the results.
  void showSearchComments(const std::string &text) override {
    if (!text.empty()) std::cerr << escapeField(text) << "\n";
  }
};

std::optional<int> parseNumber(const std::string &text) {
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 1000000) return std::nullopt;
  return static_cast<int>(value);
}

int usageError(const std::string &problem) {
  std::cerr << "trawlix-cli: " << problem << "\n" << kUsage;
  return 2;
}

int runSearch(const std::vector<std::string> &args) {
  TerminalView view;
  std::string endpoint;
  std::string keyFile;
  bool fromStart = false;
  std::optional<std::string> phrase;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--endpoint" && hasValue) {
      endpoint = args[++i];
    } else if (arg == "--key-file" && hasValue) {
      keyFile = args[++i];
    } else if ((arg == "--results" || arg == "--start") && hasValue) {
      const std::optional<int> number = parseNumber(args[++i]);
      if (!number) return usageError("not a whole number: " + args[i]);
      if (arg == "--results") {
        view.results = *number;
      } else {
        view.start = std::min(*number, 10000);
        fromStart = true;
      }
    } else if (arg == "--") {
      if (i + 1 < args.size()) phrase = args[++i];
      break;
    } else if (arg.rfind("--", 0) == 0) {
      return usageError("unknown or incomplete option " + arg);
    } else if (!phrase) {
      phrase = arg;
    } else {
      return usageError("more than one phrase; quote the phrase");
    }
  }
  if (!phrase) return usageError("no phrase");
  view.phrase = *phrase;

  KeepSecretsOutOfCoreDumps();
  SettingsStore settings;
  // The hosts this search uses: the settings', moved to the user's own service when that is
  // the one asked.
  ServiceHosts hosts = settings.readHosts();
  GuardedSecret key(AccessKey::kUnassigned);
  if (!keyFile.empty()) {
    try {
      key = AccessKey::ReadKeyFile(keyFile);
    } catch (const FileError &e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
  } else {
    std::string problem;
    if (std::optional<std::string> stored =
            settings.secret(AccessKey::kSection, AccessKey::kName, &problem)) {
      key = GuardedSecret(*stored);
      WipeString(*stored);
    }
    // Kept in a keyring that is gone: the search goes on without the key, and the user hears why.
    if (!problem.empty()) std::cerr << "trawlix-cli: " << problem << "\n";
  }

  // The service the user chose with --endpoint or the settings, else the user's own; a child
  // started for this search ends with it.
  SearchServiceLauncher service;
  if (endpoint.empty()) {
    const std::optional<ServiceHosts> used =
        UseServiceForCommand(service, settings, hosts.searchApi,
                             "To search another service, give --endpoint URL or set SearchApi in "
                             "section Hosts of the settings.");
    if (!used) return 1;
    hosts = *used;
  }

  ResultsStore store;
  SearchDriver driver(store, {view, view}, [&key] { return std::string(key.view()); }, hosts);
  if (!endpoint.empty())
    driver.setPortFactory([&endpoint] { return MakeGoogleSearchPort(false, endpoint, nullptr); });
  const bool ok = fromStart ? driver.DoSearchFromButtonClick() : driver.DoSearchButtonClick();

  std::string out;
  for (int i = 0; i < store.ArrayCount(); ++i) {
    const ResultRecord &r = store.entry(i);
    out += std::to_string(i) + '\t' + std::to_string(r.resultNumber) + '\t' +
           escapeField(r.title) + '\t' + escapeField(r.URL) + '\t' + escapeField(r.snippet) +
           '\t' + escapeField(r.summary) + '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return ok && !view.failed ? 0 : 1;
}

int runStripHtml(const std::vector<std::string> &args) {
  if (!args.empty()) return usageError("strip-html takes no arguments");
  // Block by block through the same buffers: a large page never has to fit in memory, and the
  // stream carries the stripping state across block boundaries.
  constexpr std::size_t kBlock = 256 * 1024;
  std::vector<char> block(kBlock);
  std::string text;
  text.reserve(kBlock + 16);
  HtmlStripStream stream;
  const auto flush = [&text] {
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    text.clear();
    return ok;
  };
  bool written = true;
  while (!stream.ended()) {
    const std::size_t got = std::fread(block.data(), 1, kBlock, stdin);
    if (got == 0) break;
    stream.feed(std::string_view(block.data(), got), text);
    written = flush() && written;
  }
  if (std::ferror(stdin)) {
    std::cerr << "trawlix-cli: cannot read standard input\n";
    return 1;
  }
  stream.finish(text);
  written = flush() && written;
  if (!written || std::fflush(stdout) != 0) {
    std::cerr << "trawlix-cli: cannot write standard output\n";
    return 1;
  }
  return 0;
}

// The archive writer lives in a module beside the program, loaded only here.
TrawlixSaveAddressAsMht loadArchiveWriter(std::string &problem) {
  return reinterpret_cast<TrawlixSaveAddressAsMht>(
      LoadNetworkModuleEntry(TRAWLIX_ARCHIVE_ENTRY, problem));
}

int runMht(const std::vector<std::string> &args) {
  if (args.size() != 2) return usageError("mht needs a URL and a FILE");
  std::string problem;
  const TrawlixSaveAddressAsMht save = loadArchiveWriter(problem);
  if (save == nullptr) {
    std::cerr << "trawlix-cli: " << problem << "\n";
    return 1;
  }
  char error[4096];
  if (save(args[0].c_str(), args[1].c_str(), error, sizeof error) != 0) {
    std::cerr << error << "\n";
    return 1;
  }
  return 0;
}

// The program's database for a command that works on the master list; nullptr, with the reason
// told, when it cannot be used for good (a running Trawlix holds it, it is damaged or newer).
std::unique_ptr<ProgramDatabase> openListDatabase() {
  auto database = std::make_unique<ProgramDatabase>(ProgramDatabase::DefaultPath());
  if (!database->problem().empty()) std::cerr << "trawlix-cli: " << database->problem() << "\n";
  if (!database->persistent()) return nullptr;
  return database;
}

int runExport(const std::vector<std::string> &args) {
  std::optional<ListFormat> format;
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--format" && hasValue) {
      format = ListFormatNamed(args[++i]);
      if (!format) return usageError("unknown format " + args[i]);
    } else if (args[i] == "--out" && hasValue) {
      out = args[++i];
    } else {
      return usageError("unknown or incomplete option " + args[i]);
    }
  }
  if (!format) return usageError("export needs --format ris, csl-json or bookmarks");
  const std::unique_ptr<ProgramDatabase> database = openListDatabase();
  if (!database) return 1;
  const MasterList list(database.get());
  if (!list.loadProblem().empty()) {
    std::cerr << "trawlix-cli: " << list.loadProblem() << "\n";
    return 1;
  }
  const std::string text = MasterListExport(list.rows(), *format);
  if (out.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      std::cerr << "trawlix-cli: cannot write standard output\n";
      return 1;
    }
    return 0;
  }
  try {
    WriteFileAtomically(out, text);
  } catch (const FileError &e) {
    std::cerr << "trawlix-cli: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int runImport(const std::vector<std::string> &args) {
  if (args.size() != 1) return usageError("import needs one FILE");
  ImportedRows read;
  try {
    read = ReadListFile(ReadImportFile(args[0], kMaxImportBytes));
  } catch (const FileError &e) {
    std::cerr << "trawlix-cli: nothing was imported: " << e.what() << "\n";
    return 1;
  } catch (const ImportError &e) {
    std::cerr << "trawlix-cli: nothing was imported: " << e.what() << "\n";
    return 1;
  }
  const std::unique_ptr<ProgramDatabase> database = openListDatabase();
  if (!database) return 1;
  MasterList list(database.get());
  if (!list.loadProblem().empty()) {
    std::cerr << "trawlix-cli: " << list.loadProblem() << "\n";
    return 1;
  }
  try {
    const MasterList::Imported done = list.importRows(std::move(read.rows));
    std::cout << "Imported " << done.added << " pages; left out " << done.duplicates
              << " already on the list and " << read.skipped << " that are no web pages.\n";
  } catch (const DatabaseError &e) {
    std::cerr << "trawlix-cli: nothing was imported: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// The commands that read the settings or the secrets kept with them say first what the check
// at start found: a damaged file set aside, a master key replaced or refused.
void tellSettingsCheck() {
  SettingsStore settings;
  for (const std::string &notice : settings.CheckAtStart())
    std::cerr << "trawlix-cli: " << terminalText(notice) << "\n";
}

}  // namespace

int main(int argc, char *argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "search" || args[0] == "suggest" || args[0] == "sets" || args[0] == "mail")
    tellSettingsCheck();
  if (args[0] == "search") return runSearch({args.begin() + 1, args.end()});
  if (args[0] == "strip-html") return runStripHtml({args.begin() + 1, args.end()});
  if (args[0] == "mht") return runMht({args.begin() + 1, args.end()});
  if (args[0] == "suggest") return RunSuggestCommand({args.begin() + 1, args.end()});
  if (args[0] == "sets") return RunSetsCommand({args.begin() + 1, args.end()});
  if (args[0] == "cull") return RunCullCommand({args.begin() + 1, args.end()});
  if (args[0] == "mail") return RunMailCommand({args.begin() + 1, args.end()});
  if (args[0] == "export") return runExport({args.begin() + 1, args.end()});
  if (args[0] == "import") return runImport({args.begin() + 1, args.end()});
  return usageError("unknown command " + args[0]);
}
