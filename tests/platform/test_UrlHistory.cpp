/*
 * Tests UrlHistory over a ProgramDatabase in a temporary folder: which URLs may be recorded, a
 * repeat visit replacing the earlier one, listing by URL prefix newest first, expiry after the
 * days given to the constructor, and clearing. It also covers text stored byte for byte, a second
 * database on a file in use, and a history with no database.
 */
#include "platform/store/ProgramDatabase.h"
#include "platform/store/UrlHistory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

class UrlHistoryTest : public ::testing::Test {
protected:
  std::string path() const { return folder.filePath(QStringLiteral("trawlix.db")).toStdString(); }

  // EnumUrls may return null, as with no database, so the loop checks the pointer before each
  // Next, which fills entry and returns false at the end.
  static std::vector<HistoryEntry> list(const UrlHistory &history,
                                        const std::vector<std::string> &prefixes) {
    std::vector<HistoryEntry> all;
    auto entries = history.EnumUrls(prefixes);
    HistoryEntry entry;
    while (entries && entries->Next(entry)) all.push_back(entry);
    return all;
  }
  static std::vector<std::string> urls(const std::vector<HistoryEntry> &entries) {
    std::vector<std::string> all;
    for (const HistoryEntry &e : entries) all.push_back(e.url);
    return all;
  }

  QTemporaryDir folder;
};

TEST(UrlHistoryRecordable, OnlyWebPagesLocalFilesAndDocumentsOfTheLocalService) {
  const struct {
    const char *url;
    bool kept;
  } cases[] = {{"http://x.org/", true},  {"https://x.org/a?b=c", true}, {"file:///tmp/a.html", true},
               {"about:blank", false},   {"data:text/html,x", false},   {"javascript:x()", false},
               {"HTTP://x.org/", false}, {"", false},
               {"trawlix-doc:?u=file%3A///usr/share/doc/a/changelog.gz", true},
               {"trawlix-doc:?u=", false}, {"trawlix-doc:?u=a&b=c", false},
               {"trawlix-doc:file:///a.gz", false}};
  // Schemes are matched case by case, so HTTP is refused; of the trawlix-doc forms here only the
  // one with ?u= followed by a file URL is kept.
  for (const auto &c : cases) EXPECT_EQ(UrlHistory::Recordable(c.url), c.kept) << c.url;
}

TEST_F(UrlHistoryTest, AVisitReplacesTheEarlierOneAndTheNewestComesFirst) {
  ProgramDatabase db(path());
  // The second argument is the number of days a visit is kept: its expiry is the visit time plus
  // 90 × 86400 seconds.
  UrlHistory history(&db, 90);
  ASSERT_TRUE(history.recordVisit("http://a.test/", "A", 1000, 500));
  ASSERT_TRUE(history.recordVisit("https://b.test/", "", 2000));
  ASSERT_TRUE(history.recordVisit("file:///tmp/c.html", "C", 3000));
  // The fourth argument is the page's own update time; the repeat visit replaces the first a.test
  // entry rather than adding one.
  ASSERT_TRUE(history.recordVisit("http://a.test/", "A again", 4000, 3500));
  EXPECT_FALSE(history.recordVisit("about:blank", "", 5000));

  const std::vector<HistoryEntry> web = list(history, {"http://", "https://"});
  // Newest first: a.test, visited at 4000, comes before b.test at 2000.
  EXPECT_EQ(urls(web), (std::vector<std::string>{"http://a.test/", "https://b.test/"}));
  EXPECT_EQ(web[0].title, "A again");
  EXPECT_EQ(web[0].lastVisited, 4000);
  EXPECT_EQ(web[0].lastUpdated, 3500);
  EXPECT_EQ(web[0].expires, 4000 + 90 * 86400);
  // Without a date for the page, its visit stands in.
  EXPECT_EQ(web[1].lastUpdated, 2000);
  EXPECT_EQ(urls(list(history, {"file://"})), std::vector<std::string>{"file:///tmp/c.html"});
  EXPECT_TRUE(list(history, {}).empty());
}

TEST_F(UrlHistoryTest, DocumentsOfTheLocalServiceAreKeptAndListedByTheirScheme) {
  ProgramDatabase db(path());
  UrlHistory history(&db, 90);
  const std::string document = "trawlix-doc:?u=file%3A///usr/share/doc/a/changelog.Debian.gz";
  ASSERT_TRUE(history.recordVisit("http://a.test/", "A", 1000));
  ASSERT_TRUE(history.recordVisit(document, "a/changelog.Debian", 2000));
  // The document, visited later, comes first, and is listed only when its own prefix is asked for.
  EXPECT_EQ(urls(list(history, {"http://", "https://", "trawlix-doc:?u="})),
            (std::vector<std::string>{document, "http://a.test/"}));
  EXPECT_EQ(urls(list(history, {"http://", "https://"})),
            std::vector<std::string>{"http://a.test/"});
}

TEST_F(UrlHistoryTest, ExpiredVisitsGoAndClearingEmptiesTheHistoryForGood) {
  {
    ProgramDatabase db(path());
    UrlHistory history(&db, 1);
    history.recordVisit("http://old.test/", "old", 1000);
    history.recordVisit("http://new.test/", "new", 1000 + 86400);
    // Kept one day: old expires at 87400 and new at 173800, so purging at 87401 removes only old
    // and returns one.
    EXPECT_EQ(history.purgeExpired(1000 + 86400 + 1), 1);
    EXPECT_EQ(urls(list(history, {"http://"})), std::vector<std::string>{"http://new.test/"});
  }
  ProgramDatabase db(path());
  UrlHistory history(&db, 1);
  EXPECT_EQ(list(history, {"http://"}).size(), 1u);  // kept across runs
  EXPECT_TRUE(history.clear());
  EXPECT_TRUE(list(history, {"http://"}).empty());
}

TEST_F(UrlHistoryTest, OutsideTextIsStoredAsItIs) {
  ProgramDatabase db(path());
  UrlHistory history(&db);
  // A title of quotes, markup and SQL-like text plus 1 MiB of x, and a URL with 100 KiB of percent
  // signs, must come back unchanged.
  const std::string title = "<b>\"it's\"</b>'); DROP TABLE visits; --" + std::string(1 << 20, 'x');
  const std::string url = "http://x.test/?q=" + std::string(100 * 1024, '%');
  ASSERT_TRUE(history.recordVisit(url, title, 10));
  const std::vector<HistoryEntry> all = list(history, {"http://"});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].title, title);
  EXPECT_EQ(all[0].url, url);
}

TEST_F(UrlHistoryTest, ASecondRunningCopyKeepsItsVisitsInMemoryAndLeavesTheFileAlone) {
  ProgramDatabase first(path());
  UrlHistory kept(&first);
  kept.recordVisit("http://kept.test/", "", 10);
  // A second database on a file the first still holds cannot use it: it is not persistent and says
  // why.
  ProgramDatabase second(path());
  EXPECT_FALSE(second.persistent());
  EXPECT_NE(second.problem(), "");
  UrlHistory memory(&second);
  EXPECT_FALSE(memory.persistent());
  // Recording still succeeds, but into memory, and the first history does not see it.
  EXPECT_TRUE(memory.recordVisit("http://lost.test/", "", 20));
  EXPECT_EQ(urls(list(kept, {"http://"})), std::vector<std::string>{"http://kept.test/"});
}

TEST(UrlHistoryWithoutDatabase, KeepsNothingAndListsNothing) {
  UrlHistory history(nullptr);
  EXPECT_FALSE(history.recordVisit("http://x.test/", "", 1));
  EXPECT_EQ(history.EnumUrls({"http://"}), nullptr);
  EXPECT_FALSE(history.persistent());
}

}  // namespace
}  // namespace trawlix
