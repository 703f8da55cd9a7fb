/*
 * Checks how ProgramDatabase opens a file against a list of schema steps, runs bound statements
 * and transactions, and copes with files it cannot use: damaged ones are set aside and replaced,
 * while locked, newer, read-only or unreachable ones are left alone and memory is used instead.
 * Each test uses trawlix.db in its own temporary folder. A database is closed at the end of its
 * block, before the next one opens the same file. The addNote and notes helpers both go through
 * Statement, so each check of stored rows uses the same bind, run, step and text calls.
 */
#include "platform/store/ProgramDatabase.h"

#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace trawlix {
namespace {

using test::exists;
using test::modeOf;
using test::readBytes;
using test::ScopedUmask;
using test::writeBytes;

// A file opened with this one step reports schema version 1. The INTEGER PRIMARY KEY position
// gives rows the insertion order that notes() sorts by.
constexpr std::array<const char *, 1> kOneStep{"CREATE TABLE notes(position INTEGER PRIMARY KEY, text TEXT)"};
// Reuses kOneStep's element, so both lists share the first step word for word. Opening a version-1
// file with this list must add only the visits table.
constexpr std::array<const char *, 2> kTwoSteps{
    kOneStep[0], "CREATE TABLE visits(url TEXT NOT NULL, title TEXT NOT NULL)"};

class ProgramDatabaseTest : public ::testing::Test {
protected:
  // The file always lives in the fixture's own temporary folder, so every test starts with no
  // database and the folder is removed with the fixture.
  std::string path() const { return folder.filePath(QStringLiteral("trawlix.db")).toStdString(); }

  // The text goes in through a bound parameter and position is left to the database, so notes()
  // returns texts in the order they were added.
  static void addNote(ProgramDatabase &db, const std::string &text) {
    ProgramDatabase::Statement insert(db, "INSERT INTO notes(text) VALUES(?)");
    insert.bind(1, text).run();
  }
  // Joins every note with a trailing ';' in position order: an empty table gives "", and notes "a"
  // and "b" give "a;b;".
  static std::string notes(const ProgramDatabase &db) {
    std::string all;
    ProgramDatabase::Statement select(db, "SELECT text FROM notes ORDER BY position");
    while (select.step()) all += select.text(0) + ";";
    return all;
  }

  QTemporaryDir folder;
};

TEST_F(ProgramDatabaseTest, KeepsDataAndAddsLaterStepsToAnOlderFile) {
  {
    // This block writes a version-1 file and closes it when the block ends, so the version-2 open
    // below finds an older file on disk.
    ProgramDatabase db(path(), kOneStep);
    // An empty problem() means opening went without trouble. The later tests look for words inside
    // it instead.
    EXPECT_EQ(db.problem(), "");
    EXPECT_TRUE(db.persistent());
    EXPECT_EQ(db.schemaVersion(), 1);
    // Bound text goes in as it stands, quotes and all.
    addNote(db, "it's \"quoted\"'); DROP TABLE notes; --");
  }
  // Reopening with two steps must keep the note and add visits. Preparing the insert into visits
  // throws DatabaseError if that table was not made, as the next test shows for bad SQL.
  ProgramDatabase db(path(), kTwoSteps);
  EXPECT_EQ(db.problem(), "");
  EXPECT_EQ(db.schemaVersion(), 2);
  EXPECT_EQ(notes(db), "it's \"quoted\"'); DROP TABLE notes; --;");
  ProgramDatabase::Statement visit(db, "INSERT INTO visits(url, title) VALUES(?, ?)");
  visit.bind(1, "http://x/").bind(2, "X").run();
}

TEST_F(ProgramDatabaseTest, TransactionLeftUncommittedChangesNothing) {
  ProgramDatabase db(path(), kOneStep);
  addNote(db, "kept");
  {
    // Destroyed without commit(), this transaction takes "dropped" with it, while "kept", written
    // before the transaction began, stays.
    ProgramDatabase::Transaction transaction(db);
    addNote(db, "dropped");
  }
  {
    ProgramDatabase::Transaction transaction(db);
    addNote(db, "committed");
    transaction.commit();
  }
  EXPECT_EQ(notes(db), "kept;committed;");
  // Statement prepares its SQL when it is constructed, so a query on a table that does not exist
  // throws right away, before any run or step.
  EXPECT_THROW(ProgramDatabase::Statement(db, "SELECT nothing FROM nowhere"), DatabaseError);
}

// A damaged file of any kind is set aside byte for byte, reported once, and a new database
// started in its place.
TEST_F(ProgramDatabaseTest, DamagedFileIsSetAsideAndANewOneStarted) {
  std::string stored;
  {
    ProgramDatabase db(path(), kOneStep);
    // 300 notes of 200 letters each (a to z in turn) make about 60000 bytes of text, so the file
    // reaches well past its first 4096 bytes.
    for (int i = 0; i < 300; ++i) addNote(db, std::string(200, 'a' + i % 26));
  }
  stored = readBytes(path());
  ASSERT_GT(stored.size(), 40000u);
  // The first kind of damage is a file that is not a database at all. The second keeps the first
  // 4096 bytes and fills every later byte with one repeated value, so only a look past the header
  // shows the damage.
  struct Damage {
    const char *name;
    std::string bytes;
  } damages[] = {
      {"NotADatabase", std::string(4096, 'x')},
      // The header survives; the pages of the table are overwritten.
      {"PagesOverwritten", stored.substr(0, 4096) + std::string(stored.size() - 4096, '\x5a')},
  };
  // Each pass writes the damaged bytes, opens the file, and expects a fresh, empty, file-backed
  // database, with the damaged bytes kept at path().damaged.
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.name);
    writeBytes(path(), damage.bytes);
    {
      ProgramDatabase db(path(), kOneStep);
      EXPECT_TRUE(db.persistent());
      // The report names the damage and the path the file was moved to, so the user can find the
      // set-aside copy.
      EXPECT_NE(db.problem().find("is damaged"), std::string::npos) << db.problem();
      EXPECT_NE(db.problem().find(path() + ".damaged"), std::string::npos) << db.problem();
      EXPECT_EQ(notes(db), "");
      addNote(db, "new");
    }
    // The set-aside copy must hold exactly the damaged bytes, not anything the new database wrote
    // after recovery.
    EXPECT_EQ(readBytes(path() + ".damaged"), damage.bytes);
    // A second open of the new file finds nothing wrong and sees the note written after recovery.
    ProgramDatabase again(path(), kOneStep);
    EXPECT_EQ(again.problem(), "");
    EXPECT_EQ(notes(again), "new;");
    // The next damaged file gets a name of its own.
    ASSERT_EQ(std::rename((path() + ".damaged").c_str(), (path() + ".seen").c_str()), 0);
  }
}

// While first holds the file, a second open of the same path must not touch it. It reports the
// file is in use and works in memory.
TEST_F(ProgramDatabaseTest, FileInUseByAnotherCopyIsLeftAloneAndMemoryUsed) {
  ProgramDatabase first(path(), kOneStep);
  addNote(first, "first's");
  {
    ProgramDatabase second(path(), kOneStep);
    EXPECT_FALSE(second.persistent());
    EXPECT_NE(second.problem().find("another running copy of Trawlix is using it"),
              std::string::npos)
        << second.problem();
    // This note exists only in second's memory database and disappears when second is closed.
    addNote(second, "only in memory");
    EXPECT_EQ(notes(second), "only in memory;");
  }
  // first sees only its own note and can still write once second is gone, so second neither wrote
  // to the file nor broke first's hold on it.
  EXPECT_EQ(notes(first), "first's;");
  addNote(first, "more");
  EXPECT_EQ(notes(first), "first's;more;");
}

TEST_F(ProgramDatabaseTest, ReadOnlyOrNewerFileIsLeftUntouched) {
  { ProgramDatabase db(path(), kTwoSteps); }
  // The version-2 file's bytes, compared after each refused open to prove nothing was written.
  const std::string written = readBytes(path());
  {
    // Written by a newer program: this one knows fewer steps.
    ProgramDatabase db(path(), kOneStep);
    // A file whose schema version is higher than the steps this program knows is not opened as a
    // file. The program runs on an empty in-memory database instead.
    EXPECT_FALSE(db.persistent());
    EXPECT_NE(db.problem().find("newer version"), std::string::npos) << db.problem();
    EXPECT_EQ(notes(db), "");
  }
  EXPECT_EQ(readBytes(path()), written);

  // Root can write to a 0444 file, so the read-only half cannot be tested as root.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
  ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
  {
    ProgramDatabase db(path(), kTwoSteps);
    EXPECT_FALSE(db.persistent());
    EXPECT_NE(db.problem().find("cannot be used"), std::string::npos) << db.problem();
  }
  EXPECT_EQ(readBytes(path()), written);
  // A file that cannot be written is reported as unusable, not as damaged, so it is never set
  // aside.
  EXPECT_FALSE(exists(path() + ".damaged"));
}

// The folders on this path are not created. The database still works, in memory.
TEST_F(ProgramDatabaseTest, UnopenableFolderFallsBackToMemory) {
  ProgramDatabase db(folder.filePath(QStringLiteral("missing/sub/trawlix.db")).toStdString(),
                     kOneStep);
  EXPECT_FALSE(db.persistent());
  EXPECT_NE(db.problem().find("cannot be used"), std::string::npos) << db.problem();
  addNote(db, "x");
  EXPECT_EQ(notes(db), "x;");
}

// The database and its journals are the user's alone, whatever the umask: a new file is made
// 0600, SQLite gives its write-ahead log and shared-memory index the same mode, and a file an
// older version left readable by others is tightened when it is opened.
TEST_F(ProgramDatabaseTest, FileAndJournalsAreReadableByTheOwnerAlone) {
  // With umask 022 a plain new file would be 0644, so a mode of 0600 shows the database set the
  // mode itself.
  const ScopedUmask umask(022);
  {
    // The one-argument open uses the program's own migrations, which make master_list.
    ProgramDatabase db(path());
    ASSERT_TRUE(db.persistent()) << db.problem();
    ProgramDatabase::Statement insert(db, "INSERT INTO master_list(title, url) VALUES('a', 'b')");
    // The first write creates the -wal file. The -shm index is checked only if it exists.
    insert.run();
    EXPECT_EQ(modeOf(path()), 0600u);
    ASSERT_TRUE(exists(path() + "-wal"));
    EXPECT_EQ(modeOf(path() + "-wal"), 0600u);
    if (exists(path() + "-shm")) {
      EXPECT_EQ(modeOf(path() + "-shm"), 0600u);
    }
  }
  // As an older version may have left them.
  ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
  // A 0644 -shm file and a 0644 database stand in for files an older version left behind. Opening
  // must tighten both.
  writeBytes(path() + "-shm", "");
  ASSERT_EQ(::chmod((path() + "-shm").c_str(), 0644), 0);
  ProgramDatabase db(path());
  ASSERT_TRUE(db.persistent()) << db.problem();
  EXPECT_EQ(modeOf(path()), 0600u);
  EXPECT_EQ(modeOf(path() + "-shm"), 0600u);
  ProgramDatabase::Statement insert(db, "INSERT INTO master_list(title, url) VALUES('c', 'd')");
  insert.run();
  EXPECT_EQ(modeOf(path() + "-wal"), 0600u);
}

// Documents of the local search service were kept under the service's address of the day; a
// file of that time is mended by opening it, and only those addresses change.
TEST_F(ProgramDatabaseTest, OpeningMendsDocumentAddressesKeptWithThePortOfTheDay) {
  {
    // Only the first two program steps run, which leaves the file as it was before the addresses
    // were mended.
    ProgramDatabase old(path(), ProgramDatabase::Migrations().first(2));
    ASSERT_EQ(old.schemaVersion(), 2);
    ProgramDatabase::Statement visit(
        old, "INSERT INTO visits(url, title, last_visited, last_updated, expires) "
             "VALUES(?, ?, ?, 0, 99999)");
    // Three rows name the same document under different ports and one names it on [::1]. Rows that
    // differ in host, path, query, scheme, or that are a plain file address, must keep their
    // addresses unchanged.
    const struct {
      const char *url;
      const char *title;
      std::int64_t visited;
    } visits[] = {
        {"http://127.0.0.1:47613/doc?u=file%3A///doc/a.gz", "A at the default port", 100},
        {"http://127.0.0.1:51234/doc?u=file%3A///doc/a.gz", "A on another day", 300},
        {"http://127.0.0.1:40000/doc?u=file%3A///doc/a.gz", "A in between", 200},
        {"http://[::1]:47613/doc?u=file%3A///doc/b%20c.gz", "B", 150},
        {"http://127.0.0.1:47613/pub/trawlix/Trawlix.htm", "Help", 50},
        {"http://example.test:47613/doc?u=file%3A///doc/a.gz", "Another host", 60},
        {"http://127.0.0.1:47613/doc?u=x&y=1", "More than a document", 70},
        {"http://127.0.0.1:47613/docs?u=x", "Another path", 80},
        {"https://127.0.0.1:47613/doc?u=x", "Another scheme", 90},
        {"file:///doc/a.gz", "The file", 95},
    };
    // Each chained bind fills one placeholder. run() inserts the row, and the same statement is
    // reused for the next visit.
    for (const auto &v : visits) visit.bind(1, v.url).bind(2, v.title).bind(3, v.visited).run();
    // master_list rows are mended too, but here both copies of "A" are kept, in their places, even
    // though they end up with the same address.
    ProgramDatabase::Statement row(old, "INSERT INTO master_list(title, url) VALUES(?, ?)");
    row.bind(1, "A").bind(2, "http://127.0.0.1:51234/doc?u=file%3A///doc/a.gz").run();
    row.bind(1, "Web").bind(2, "http://example.test/").run();
    row.bind(1, "A again").bind(2, "http://127.0.0.1:47613/doc?u=file%3A///doc/a.gz").run();
  }
  ProgramDatabase db(path());
  EXPECT_EQ(db.problem(), "");
  // A full open brings the file to one schema version per migration.
  EXPECT_EQ(db.schemaVersion(), static_cast<int>(ProgramDatabase::Migrations().size()));

  std::vector<std::string> visits;
  ProgramDatabase::Statement select(
      db, "SELECT url, title, last_visited FROM visits ORDER BY last_visited DESC");
  while (select.step())
    visits.push_back(select.text(0) + " | " + select.text(1) + " | " +
                     std::to_string(select.integer(2)));
  EXPECT_EQ(visits, (std::vector<std::string>{
                        "trawlix-doc:?u=file%3A///doc/a.gz | A on another day | 300",
                        "trawlix-doc:?u=file%3A///doc/b%20c.gz | B | 150",
                        "file:///doc/a.gz | The file | 95",
                        "https://127.0.0.1:47613/doc?u=x | Another scheme | 90",
                        "http://127.0.0.1:47613/docs?u=x | Another path | 80",
                        "http://127.0.0.1:47613/doc?u=x&y=1 | More than a document | 70",
                        "http://example.test:47613/doc?u=file%3A///doc/a.gz | Another host | 60",
                        "http://127.0.0.1:47613/pub/trawlix/Trawlix.htm | Help | 50",
                    }));
  std::vector<std::string> rows;
  ProgramDatabase::Statement list(db, "SELECT title, url FROM master_list ORDER BY position");
  while (list.step()) rows.push_back(list.text(0) + " | " + list.text(1));
  EXPECT_EQ(rows, (std::vector<std::string>{"A | trawlix-doc:?u=file%3A///doc/a.gz",
                                            "Web | http://example.test/",
                                            "A again | trawlix-doc:?u=file%3A///doc/a.gz"}));
}

// Rows kept before they had a time and a copy name gain both columns on opening: no time (0),
// no copy taken yet, and a name of their own each.
TEST_F(ProgramDatabaseTest, OpeningGivesOlderRowsACopyNameEach) {
  {
    // Three steps give a master_list without the added, kept_at and copy_name columns.
    ProgramDatabase old(path(), ProgramDatabase::Migrations().first(3));
    ASSERT_EQ(old.schemaVersion(), 3);
    ProgramDatabase::Statement row(old, "INSERT INTO master_list(title, url) VALUES(?, ?)");
    // The two rows are identical on purpose: each must still be given a copy name of its own.
    row.bind(1, "A").bind(2, "http://a.test/").run();
    row.bind(1, "A").bind(2, "http://a.test/").run();
  }
  ProgramDatabase db(path());
  EXPECT_EQ(db.problem(), "");
  EXPECT_EQ(db.schemaVersion(), static_cast<int>(ProgramDatabase::Migrations().size()));
  ProgramDatabase::Statement rows(
      db, "SELECT title, added, kept_at, copy_name FROM master_list ORDER BY position");
  std::vector<std::string> names;
  while (rows.step()) {
    EXPECT_EQ(rows.text(0), "A");
    // Columns added to older rows start at 0: no time is known and no copy has been taken.
    EXPECT_EQ(rows.integer(1), 0);
    EXPECT_EQ(rows.integer(2), 0);
    names.push_back(rows.text(3));
  }
  ASSERT_EQ(names.size(), 2u);
  // Every copy name is 16 characters long. The next check requires the two names to differ.
  EXPECT_EQ(names[0].size(), 16u);
  EXPECT_NE(names[0], names[1]);
}

}  // namespace
}  // namespace trawlix
