#include "platform/BrowserLauncher.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace trawlix {
namespace {

// Fake xdg-mime and xdg-open scripts in a temporary folder. Each records its arguments, one per
// NUL-terminated field, into a file of its own name; the record appears at once and whole.
class BrowserLauncherTest : public ::testing::Test {
protected:
  QTemporaryDir temp;
  std::string dir = temp.path().toStdString();
  BrowserPrograms programs{dir + "/xdg-mime", dir + "/xdg-open"};

  void script(const std::string &path, const std::string &body) {
    std::ofstream(path) << "#!/bin/sh\n"
                        << "printf '%s\\0' \"$@\" > \"" << path << ".tmp\"\n"
                        << "mv \"" << path << ".tmp\" \"" << path << ".args\"\n"
                        << body;
    ::chmod(path.c_str(), 0700);
  }

  // The arguments a script was started with, waiting for a detached one to get there.
  std::optional<std::vector<std::string>> argsOf(const std::string &path, bool wait) {
    const std::string record = path + ".args";
    for (int i = 0; i < (wait ? 1000 : 1); ++i) {
      std::ifstream in(record, std::ios::binary);
      if (in) {
        std::vector<std::string> args;
        for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
        return args;
      }
      if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
};

TEST_F(BrowserLauncherTest, PassesAddressAsOneArgumentWithoutShell) {
  script(programs.mimeQuery, "echo firefox.desktop\n");
  script(programs.opener, "");
  const std::string address =
      "http://example.com/a b?q=\"x\"&r='y';touch " + dir + "/pwned $(touch " + dir +
      "/pwned2) `id` | cat > " + dir + "/pwned3";

  EXPECT_TRUE(BrowseURL(address, programs));

  EXPECT_EQ(argsOf(programs.mimeQuery, false),
            (std::vector<std::string>{"query", "default", "text/html"}));
  EXPECT_EQ(argsOf(programs.opener, true), std::vector<std::string>{address});
  struct stat info {};
  for (const char *name : {"/pwned", "/pwned2", "/pwned3"})
    EXPECT_NE(::stat((dir + name).c_str(), &info), 0) << name;
}

TEST_F(BrowserLauncherTest, NoRegisteredHandlerIsFalse) {
  const struct {
    const char *what;
    const char *body;
  } cases[] = {
      {"prints nothing", ""},
      {"prints only blanks", "echo '  '\n"},
      {"fails", "echo firefox.desktop\nexit 3\n"},
  };
  script(programs.opener, "");
  for (const auto &c : cases) {
    script(programs.mimeQuery, c.body);
    EXPECT_FALSE(BrowseURL("http://example.com/", programs)) << c.what;
  }
  programs.mimeQuery = dir + "/missing-xdg-mime";
  EXPECT_FALSE(BrowseURL("http://example.com/", programs));
  EXPECT_EQ(argsOf(programs.opener, false), std::nullopt);  // never started
}

TEST_F(BrowserLauncherTest, TrueEvenWhenBrowserCannotStart) {
  script(programs.mimeQuery, "echo firefox.desktop\n");
  programs.opener = dir + "/missing-xdg-open";
  EXPECT_TRUE(BrowseURL("http://example.com/", programs));
}

}  // namespace
}  // namespace trawlix
