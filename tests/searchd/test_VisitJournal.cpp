// The journal of visited pages the service took but has not committed: records read back in
// order up to a torn or damaged one, which is cut off so that new records follow whole ones; one
// service at a time; and, through the real service, every page answered 202 found after a kill -9
// (or the part before a torn record), and 503 while the journal cannot be written.

// Xapian before any Qt header: Qt's keywords clash with its names.
#include <xapian.h>

#include "searchd/VisitFixture.h"
#include "searchd/VisitJournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace trawlix {
namespace {

using searchd::JournalPathFor;
using searchd::JournalWrite;
using searchd::VisitedPage;
using searchd::VisitJournal;
using test::FixtureCorpus;
using test::SearchdProcess;

namespace fs = std::filesystem;

VisitedPage page(int i) {
  return {"https://example.test/p" + std::to_string(i), "Page " + std::to_string(i),
          "text of page " + std::to_string(i) + "\nwith a second line"};
}

std::vector<std::string> urls(const std::vector<VisitJournal::Entry> &entries) {
  std::vector<std::string> out;
  for (const VisitJournal::Entry &entry : entries) out.push_back(entry.page ? entry.page->url : "clear");
  return out;
}

class VisitJournalFile : public ::testing::Test {
protected:
  std::string path() const { return dir.path().toStdString() + "/index.visits"; }
  QTemporaryDir dir;
};

TEST_F(VisitJournalFile, ReadsBackPagesAndRemovalsInOrderReadableByItsOwnerOnly) {
  {
    VisitJournal journal(path());
    EXPECT_TRUE(journal.replay().empty());
    ASSERT_EQ(journal.appendPage(page(1)), JournalWrite::Written);
    ASSERT_EQ(journal.appendClear(), JournalWrite::Written);
    ASSERT_EQ(journal.appendPage(page(2)), JournalWrite::Written);
    EXPECT_EQ(journal.bytes(), fs::file_size(path()));
  }
  struct stat info {};
  ASSERT_EQ(::stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  VisitJournal journal(path());
  const std::vector<VisitJournal::Entry> entries = journal.replay();
  EXPECT_EQ(urls(entries), (std::vector<std::string>{page(1).url, "clear", page(2).url}));
  EXPECT_EQ(entries[2].page->title, "Page 2");
  EXPECT_EQ(entries[2].page->text, page(2).text);
  EXPECT_EQ(journal.droppedBytes(), 0u);

  // Emptied once all of it is in the index: nothing comes back.
  ASSERT_TRUE(journal.truncate());
  ASSERT_EQ(journal.appendPage(page(3)), JournalWrite::Written);
  EXPECT_EQ(fs::file_size(path()), VisitJournal::RecordBytes(page(3)));
}

TEST_F(VisitJournalFile, ATornOrDamagedLastRecordIsDroppedAndTheRestKept) {
  const std::size_t last = VisitJournal::RecordBytes(page(3));
  const struct {
    const char *what;
    void (*damage)(const std::string &path, std::size_t last);
    std::size_t kept;  // records read back
  } cases[] = {
      {"the last byte missing",
       [](const std::string &p, std::size_t) { fs::resize_file(p, fs::file_size(p) - 1); }, 2},
      {"only part of the last record's head",
       [](const std::string &p, std::size_t l) { fs::resize_file(p, fs::file_size(p) - l + 3); },
       2},
      {"a byte of the last page changed",
       [](const std::string &p, std::size_t) {
         std::string bytes = test::readBytes(p);
         bytes[bytes.size() - 5] ^= 0x20;
         test::writeBytes(p, bytes);
       },
       2},
      {"zeros after the last record (a write the kill cut short)",
       [](const std::string &p, std::size_t) {
         test::writeBytes(p, test::readBytes(p) + std::string(300, '\0'));
       },
       3},
      {"a head that promises more than there is",
       [](const std::string &p, std::size_t) {
         test::writeBytes(p, test::readBytes(p) + std::string("\xff\xff\x0f\x00\x01\x02\x03\x04", 8));
       },
       3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path());
    {
      VisitJournal journal(path());
      journal.replay();
      for (int i = 1; i <= 3; ++i) ASSERT_EQ(journal.appendPage(page(i)), JournalWrite::Written);
    }
    const std::size_t whole = fs::file_size(path());
    c.damage(path(), last);
    {
      VisitJournal journal(path());
      const std::vector<VisitJournal::Entry> entries = journal.replay();
      ASSERT_EQ(entries.size(), c.kept);
      EXPECT_EQ(entries.back().page->url, page(static_cast<int>(c.kept)).url);
      EXPECT_GT(journal.droppedBytes(), 0u);
      EXPECT_EQ(fs::file_size(path()), c.kept == 3 ? whole : whole - last);
      // A record taken after the cut follows the whole ones and is read back.
      ASSERT_EQ(journal.appendPage(page(9)), JournalWrite::Written);
    }
    VisitJournal journal(path());
    const std::vector<VisitJournal::Entry> entries = journal.replay();
    ASSERT_EQ(entries.size(), c.kept + 1);
    EXPECT_EQ(entries.back().page->url, page(9).url);
    EXPECT_EQ(journal.droppedBytes(), 0u);
  }
}

TEST_F(VisitJournalFile, OneServiceAtATime) {
  VisitJournal first(path());
  EXPECT_THROW(VisitJournal second(path()), std::runtime_error);
}

TEST(VisitJournalPath, LivesBesideTheIndexFolder) {
  EXPECT_EQ(JournalPathFor("/home/u/searchd/index"), "/home/u/searchd/index.visits");
  EXPECT_EQ(JournalPathFor("/home/u/searchd/index/"), "/home/u/searchd/index.visits");
}

// The service over the fixture corpus, taking visited pages; restarted on the same index.
class VisitJournalService : public ::testing::Test {
protected:
  VisitJournalService() {
    EXPECT_EQ(corpus.index().exitCode, 0);
    args = test::VisitServiceArgs(corpus.folder() + "/..");
  }

  std::unique_ptr<SearchdProcess> start() {
    return std::make_unique<SearchdProcess>(corpus.db(), args);
  }

  std::string journal() const { return JournalPathFor(corpus.db()); }

  FixtureCorpus corpus;
  std::vector<std::string> args;
};

TEST_F(VisitJournalService, EveryPageAnswered202IsFoundAfterAKillUpToATornRecord) {
  constexpr int kPages = 20;
  const struct {
    const char *what;
    std::uintmax_t cut;  // bytes cut off the journal's end after the kill
    int found;
  } cases[] = {{"the journal as the kill left it", 0, kPages},
               {"the last record torn", 7, kPages - 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string word = c.cut == 0 ? "aardvarkword" : "axolotlword";
    {
      // Another writer holds the index: the pages are taken but none is committed.
      std::optional<Xapian::WritableDatabase> writer(std::in_place, corpus.db(), Xapian::DB_OPEN);
      auto service = start();
      for (int i = 0; i < kPages; ++i)
        ASSERT_EQ(test::PostVisit(service->port(), "http://" + word + ".test/" + std::to_string(i),
                                  "Kept", word + " number " + std::to_string(i))
                      .status,
                  202)
            << i;
      struct stat info {};
      ASSERT_EQ(::stat(journal().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      test::KillNow(*service);
      writer.reset();
    }
    if (c.cut > 0) fs::resize_file(journal(), fs::file_size(journal()) - c.cut);
    auto service = start();
    EXPECT_EQ(test::WaitForFound(service->endpoint(), word, c.found), c.found);
    // Committed: the journal is emptied, and pages are taken as before.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::file_size(journal()) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fs::file_size(journal()), 0u);
    ASSERT_EQ(test::PostVisit(service->port(), "http://" + word + ".test/after", "After",
                              word + " after")
                  .status,
              202);
    EXPECT_EQ(test::WaitForFound(service->endpoint(), word, c.found + 1), c.found + 1);
  }
}

TEST_F(VisitJournalService, APageIsRefusedWhileTheJournalCannotBeWrittenAndTakenOnceItCan) {
  // Another service on the same index holds the journal.
  auto first = start();
  auto second = start();
  const test::HttpAnswer refused =
      test::PostVisit(second->port(), "http://later.test/", "Later", "quokkaword");
  EXPECT_EQ(refused.status, 503);
  EXPECT_NE(refused.head.find("Retry-After: 5"), std::string::npos) << refused.head;
  EXPECT_EQ(refused.body, "the page cannot be kept just now; try again later\n");
  first.reset();
  ASSERT_EQ(test::PostVisit(second->port(), "http://later.test/", "Later", "quokkaword").status,
            202);
  EXPECT_EQ(test::WaitForFound(second->endpoint(), "quokkaword", 1), 1);
}

}  // namespace
}  // namespace trawlix
