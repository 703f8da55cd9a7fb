#include "platform/desktop/BrowserLauncher.h"
#include "support/BrowserWait.h"
#include "support/FakeDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// The program's way to the desktop's browser, with fake xdg-mime and xdg-open first on PATH: an
// opener that fails, at once or a while after it started, leaves the user the address to copy;
// one that works, or that runs on, says nothing. The window never waits for it.
class DesktopBrowserTest : public BrowserLauncherTest {
protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) app = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  void SetUp() override {
    path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir) + ":" + path);
    script(programs.mimeQuery, "echo firefox.desktop\n");
  }
  void TearDown() override { qputenv("PATH", path); }

  static inline int argc = 1;
  static inline char name[] = "test_platform";
  static inline char *argv[] = {name, nullptr};
  static inline QCoreApplication *app = nullptr;
  QByteArray path;
  test::FakeDialogs dialogs;
  DesktopBrowser browser{dialogs};  // xdg-mime and xdg-open, found on PATH
  const std::string address = "http://example.com/a page?q=1";
};

TEST_F(DesktopBrowserTest, AnOpenerThatFailsLeavesTheAddressToCopy) {
  const struct {
    const char *what;
    const char *opener;  // the body of the fake xdg-open
    const char *program;  // the opener's name, looked for on PATH
    bool told;
  } cases[] = {
      {"fails", "exit 1\n", "xdg-open", true},
      {"is killed", "kill -KILL $$\n", "xdg-open", true},
      {"opens the page", "exit 0\n", "xdg-open", false},
      {"cannot start", "exit 0\n", "no-such-xdg-open", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.messages.clear();
    ::unlink((programs.opener + ".args").c_str());
    script(programs.opener, c.opener);
    DesktopBrowser opening(dialogs, {"xdg-mime", c.program});
    EXPECT_TRUE(opening.browse(address));
    ASSERT_TRUE(test::waitUntil([&] { return opening.openersWatched() == 0; }));
    EXPECT_EQ(dialogs.messages, c.told ? std::vector<std::string>{BrowserFailedMessage(address)}
                                       : std::vector<std::string>{});
    if (std::string(c.program) == "xdg-open") {
      EXPECT_EQ(argsOf(programs.opener, true), std::vector<std::string>{address});
    }
  }
  EXPECT_EQ(BrowserFailedMessage(address),
            "The web browser could not open this address.\rOpen it in a web browser "
            "yourself:\r\rhttp://example.com/a page?q=1");
}

TEST_F(DesktopBrowserTest, ALocalDocumentOpensAsTheFileItStandsFor) {
  script(programs.opener, "exit 0\n");
  EXPECT_TRUE(browser.browse("trawlix-doc:?u=file%3A%2F%2F%2Fusr%2Fshare%2Fdoc%2Fx%2FNEWS.gz"));
  EXPECT_EQ(argsOf(programs.opener, true),
            std::vector<std::string>{"file:///usr/share/doc/x/NEWS.gz"});
}

TEST_F(DesktopBrowserTest, AnOpenerThatRunsOnIsNotWaitedFor) {
  // It runs until the test lets it go, then fails.
  const std::string release = dir + "/release";
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
  script(programs.opener, "read line < \"" + release + "\"\nexit 1\n");
  EXPECT_TRUE(browser.browse(address));
  EXPECT_EQ(browser.openersWatched(), 1);
  int fd = -1;
  ASSERT_TRUE(test::waitUntil([&] {
    fd = ::open(release.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // once it reads
    return fd >= 0;
  }));
  EXPECT_TRUE(dialogs.messages.empty());
  ASSERT_EQ(::write(fd, "go\n", 3), 3);
  ::close(fd);
  ASSERT_TRUE(test::waitUntil([&] { return !dialogs.messages.empty(); }));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{BrowserFailedMessage(address)});
  EXPECT_EQ(browser.openersWatched(), 0);
}

TEST_F(DesktopBrowserTest, WithoutARegisteredBrowserTheCallerTellsTheUser) {
  script(programs.mimeQuery, "exit 0\n");
  script(programs.opener, "exit 0\n");
  EXPECT_FALSE(browser.browse(address));
  EXPECT_EQ(browser.openersWatched(), 0);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(argsOf(programs.opener, false), std::nullopt);  // never started
}

}  // namespace
}  // namespace trawlix
