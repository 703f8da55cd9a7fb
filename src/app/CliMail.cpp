/*
 * Sends standard input as one mail. It first checks the options, the attachment and the mail
 * settings, and reads the whole body before it loads the mail module, so a usage or file problem
 * never loads that module's libraries. All strings go to the module's send entry as C strings in
 * one job, with a status printer as its callback. Usage errors exit 2 and every other failure
 * exits 1.
 */
#include "app/CliMail.h"

#include "app/CliModule.h"
#include "app/MailModule.h"
#include "platform/mail/MailSettings.h"
#include "platform/settings/SettingsStore.h"
#include "platform/files/TextFile.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

namespace trawlix {

namespace {

constexpr const char *kMailUsage =
    "usage: trawlix-cli mail --to ADDR [--cc ADDR] [--subject S] [--attach FILE] < BODY\n";

// Prints the problem and then the usage text, and returns 2 so that usage errors keep their own
// exit status.
int MailUsageError(const std::string &problem) {
  std::cerr << "trawlix-cli: " << problem << "\n" << kMailUsage;
  return 2;
}

// Status callback for the module: each line goes to standard error, and the context pointer is not
// used.
void PrintStatus(const char *line, void *) { std::cerr << "Status: " << line << "\n"; }

}  // namespace

int RunMailCommand(const std::vector<std::string> &args) {
  std::map<std::string, std::string> options;
  // A repeated option keeps its last value; any other argument, or an option with nothing after
  // it, is a usage error.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if ((arg == "--to" || arg == "--cc" || arg == "--subject" || arg == "--attach") &&
        i + 1 < args.size())
      options[arg] = args[++i];
    else
      return MailUsageError("unknown or incomplete option " + arg);
  }
  // operator[] adds an empty entry for each option not given, so later lookups such as --cc yield
  // empty strings rather than failing.
  if (options["--to"].empty()) return MailUsageError("mail needs --to");
  const std::string attachment = options["--attach"];
  std::error_code error;
  // The error_code overload makes a failed check count as no regular file instead of throwing.
  if (!attachment.empty() && !std::filesystem::is_regular_file(attachment, error)) {
    std::cerr << "ERROR: No such file to attach: " << attachment << "\n";
    return 1;
  }

  const MailIni ini(SettingsStore::DefaultFolder());
  if (!ini.exists()) {
    std::cerr << "ERROR: Can't find ini file: " << ini.path() << "\n";
    return 1;
  }
  MailSettings settings;
  try {
    std::string problem;
    // A problem reported here is only a warning, and the mail is still sent with whatever settings
    // were read.
    settings = ini.GetMailInfo(&problem);
    if (!problem.empty()) std::cerr << "trawlix-cli: " << problem << "\n";
  } catch (const FileError &e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
  std::string body;
  char block[65536];
  // The body is read whole into memory in 64 KiB blocks.
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, stdin)) > 0;) body.append(block, got);
  if (std::ferror(stdin)) {
    std::cerr << "trawlix-cli: cannot read standard input\n";
    return 1;
  }

  std::string problem;
  const auto send = reinterpret_cast<TrawlixSendMail>(
      LoadCliModuleEntry(TRAWLIX_MAIL_MODULE, TRAWLIX_MAIL_ENTRY, "the mail sender", problem));
  if (send == nullptr) {
    std::cerr << "trawlix-cli: " << problem << "\n";
    return 1;
  }
  // The job holds pointers into settings, options, body and attachment, so all of these must stay
  // alive until send returns. Security crosses the C edge as an int.
  const TrawlixMailJob job{settings.MySMPTServer.c_str(),  settings.Port,
                           static_cast<int>(settings.Security), settings.User.c_str(),
                           settings.Password.c_str(),      settings.MyMailAddress.c_str(),
                           options["--to"].c_str(),        options["--cc"].c_str(),
                           options["--subject"].c_str(),   body.c_str(),
                           attachment.c_str()};
  char failure[4096];
  // On a nonzero return the text in failure is printed as the error.
  if (send(&job, &PrintStatus, nullptr, failure, sizeof failure) != 0) {
    std::cerr << "ERROR: " << failure << "\n";
    return 1;
  }
  return 0;
}

}  // namespace trawlix
