// The web sources the user names for the search service: which entries are taken, what the user
// reads about the others, and how the list lives in the settings file, hand-written or stored.

#include "platform/settings/SettingsStore.h"
#include "search/WebSources.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace trawlix {
namespace {

TEST(WebSources, EntriesAreTakenOrRefusedWithAReason) {
  const struct {
    const char *entry;
    const char *problem;  // empty: taken
  } cases[] = {
      {"searxng:https://searx.example", ""},
      {"searxng:http://127.0.0.1:8888/searx/", ""},
      {"yacy:http://peer.example:8090", ""},
      {"opensearch:https://engine.example/opensearch.xml?lang=en&x=1", ""},
      {"yacy:http://[::1]:8090/", ""},
      {"searxng:https://host_name.example#top", ""},
      {"", "Write a source as KIND:ADDRESS, for example searxng:https://searx.example."},
      {"https://searx.example", "\"https\" is not a kind of source: use searxng, yacy or opensearch."},
      {"searx.example", "Write a source as KIND:ADDRESS, for example searxng:https://searx.example."},
      {":https://searx.example",
       "Write a source as KIND:ADDRESS, for example searxng:https://searx.example."},
      {"SearXNG:HTTPS://searx.example", ""},
      {"google:https://www.google.com", "\"google\" is not a kind of source: use searxng, yacy or opensearch."},
      {"searxng:", "The source has no address."},
      {"searxng:ftp://searx.example", "The address must begin with http:// or https://."},
      {"searxng:file:///etc/passwd", "The address must begin with http:// or https://."},
      {"searxng:searx.example", "The address must begin with http:// or https://."},
      {"searxng:https://", "The address names no host."},
      {"searxng:https:///search", "The address names no host."},
      {"searxng:https://:8888", "The address names no host."},
      {"searxng:https://searx example", "An address holds no spaces or control characters."},
      {"searxng:https://searx.example/\n", "An address holds no spaces or control characters."},
      {"searxng:https://sea<rx.example", "\"sea<rx.example\" is not a host name."},
      {"searxng:https://-searx.example", "\"-searx.example\" is not a host name."},
      {"searxng:https://user:secret@searx.example",
       "Give the address without a user name or password: the sources are named on the status "
       "line."},
      {"searxng:https://searx.example:0", "The port must be a number from 1 to 65535."},
      {"searxng:https://searx.example:65536", "The port must be a number from 1 to 65535."},
      {"searxng:https://searx.example:http", "The port must be a number from 1 to 65535."},
      {"searxng:https://searx.example:", "The port must be a number from 1 to 65535."},
      {"yacy:http://[::1]x/", "The address names no host."},
      {"yacy:http://[zz]/", "\"[zz]\" is not a host name."},
  };
  for (const auto &c : cases) EXPECT_EQ(WebSourceProblem(c.entry), c.problem) << c.entry;
}

TEST(WebSources, AnEntryIsMadeOfTheKindAndTheAddressAsTyped) {
  EXPECT_EQ(MakeWebSourceEntry("searxng", "  https://searx.example/ \t"),
            "searxng:https://searx.example/");
  // A scheme typed in capitals is lowered; the rest of the address is left as typed.
  EXPECT_EQ(MakeWebSourceEntry("yacy", "HTTP://Peer.Example:8090/Path"),
            "yacy:http://Peer.Example:8090/Path");
  EXPECT_EQ(MakeWebSourceEntry("yacy", "Gopher://peer"), "yacy:Gopher://peer");
}

class WebSourcesSettings : public ::testing::Test {
protected:
  QTemporaryDir folder;
  SettingsStore settings{folder.path().toStdString()};
  std::string error;

  void writeFile(const std::string &text) {
    ASSERT_TRUE(settings.createEntry(error)) << error;
    std::ofstream(settings.filePath(), std::ios::trunc) << text;
  }
};

TEST_F(WebSourcesSettings, NoneUntilTheUserNamesSome) {
  EXPECT_TRUE(ReadWebSources(settings).empty());
  EXPECT_TRUE(UsableWebSources(settings).empty());
}

TEST_F(WebSourcesSettings, TheListRoundTripsEntryForEntry) {
  const std::vector<std::vector<std::string>> lists = {
      {"searxng:https://searx.example"},
      {"searxng:https://searx.example", "yacy:http://peer:8090",
       "opensearch:https://engine.example/os.xml?a=1,2;b=\"3\""},
      {},
  };
  for (const auto &list : lists) {
    ASSERT_TRUE(StoreWebSources(settings, list, error)) << error;
    EXPECT_EQ(ReadWebSources(SettingsStore(settings.folder())), list);
  }
}

TEST_F(WebSourcesSettings, AHandWrittenListIsReadAsTheUserMeantIt) {
  writeFile("[SearchService]\r\n"
            "Sources = searxng:https://searx.example ,  yacy:http://peer:8090, ,"
            "\"opensearch:https://e.example/os.xml?q=a,b\"\r\n");
  EXPECT_EQ(ReadWebSources(settings),
            (std::vector<std::string>{"searxng:https://searx.example", "yacy:http://peer:8090",
                                      "opensearch:https://e.example/os.xml?q=a,b"}));
}

TEST_F(WebSourcesSettings, OnlyUsableSourcesGoToTheServiceOnceEach) {
  ASSERT_TRUE(StoreWebSources(settings,
                              {"searxng:https://searx.example", "bing:https://www.bing.com",
                               "yacy:http://peer:8090", "searxng:https://searx.example",
                               "yacy:ftp://peer"},
                              error))
      << error;
  std::vector<std::string> refused;
  EXPECT_EQ(UsableWebSources(settings, &refused),
            (std::vector<std::string>{"searxng:https://searx.example", "yacy:http://peer:8090"}));
  EXPECT_EQ(refused,
            (std::vector<std::string>{
                "bing:https://www.bing.com: \"bing\" is not a kind of source: use searxng, yacy or "
                "opensearch.",
                "yacy:ftp://peer: The address must begin with http:// or https://."}));
}

}  // namespace
}  // namespace trawlix
