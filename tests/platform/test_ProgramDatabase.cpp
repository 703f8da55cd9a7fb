#include "platform/ProgramDatabase.h"

#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

namespace trawlix {
namespace {

using test::exists;
using test::readBytes;
using test::writeBytes;

constexpr std::array<const char *, 1> kOneStep{"CREATE TABLE notes(position INTEGER PRIMARY KEY, text TEXT)"};
constexpr std::array<const char *, 2> kTwoSteps{
    kOneStep[0], "CREATE TABLE visits(url TEXT NOT NULL, title TEXT NOT NULL)"};

class ProgramDatabaseTest : public ::testing::Test {
protected:
  std::string path() const { return folder.filePath(QStringLiteral("trawlix.db")).toStdString(); }

  static void addNote(ProgramDatabase &db, const std::string &text) {
    ProgramDatabase::Statement insert(db, "INSERT INTO notes(text) VALUES(?)");
    insert.bind(1, text).run();
  }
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
    ProgramDatabase db(path(), kOneStep);
    EXPECT_EQ(db.problem(), "");
    EXPECT_TRUE(db.persistent());
    EXPECT_EQ(db.schemaVersion(), 1);
    // Bound text goes in as it stands, quotes and all.
    addNote(db, "it's \"quoted\"'); DROP TABLE notes; --");
  }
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
    ProgramDatabase::Transaction transaction(db);
    addNote(db, "dropped");
  }
  {
    ProgramDatabase::Transaction transaction(db);
    addNote(db, "committed");
    transaction.commit();
  }
  EXPECT_EQ(notes(db), "kept;committed;");
  EXPECT_THROW(ProgramDatabase::Statement(db, "SELECT nothing FROM nowhere"), DatabaseError);
}

// A damaged file of any kind is set aside byte for byte, reported once, and a new database
// started in its place.
TEST_F(ProgramDatabaseTest, DamagedFileIsSetAsideAndANewOneStarted) {
  std::string stored;
  {
    ProgramDatabase db(path(), kOneStep);
    for (int i = 0; i < 300; ++i) addNote(db, std::string(200, 'a' + i % 26));
  }
  stored = readBytes(path());
  ASSERT_GT(stored.size(), 40000u);
  struct Damage {
    const char *name;
    std::string bytes;
  } damages[] = {
      {"NotADatabase", std::string(4096, 'x')},
      // The header survives; the pages of the table are overwritten.
      {"PagesOverwritten", stored.substr(0, 4096) + std::string(stored.size() - 4096, '\x5a')},
  };
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.name);
    writeBytes(path(), damage.bytes);
    {
      ProgramDatabase db(path(), kOneStep);
      EXPECT_TRUE(db.persistent());
      EXPECT_NE(db.problem().find("is damaged"), std::string::npos) << db.problem();
      EXPECT_NE(db.problem().find(path() + ".damaged"), std::string::npos) << db.problem();
      EXPECT_EQ(notes(db), "");
      addNote(db, "new");
    }
    EXPECT_EQ(readBytes(path() + ".damaged"), damage.bytes);
    ProgramDatabase again(path(), kOneStep);
    EXPECT_EQ(again.problem(), "");
    EXPECT_EQ(notes(again), "new;");
    // The next damaged file gets a name of its own.
    ASSERT_EQ(std::rename((path() + ".damaged").c_str(), (path() + ".seen").c_str()), 0);
  }
}

TEST_F(ProgramDatabaseTest, FileInUseByAnotherCopyIsLeftAloneAndMemoryUsed) {
  ProgramDatabase first(path(), kOneStep);
  addNote(first, "first's");
  {
    ProgramDatabase second(path(), kOneStep);
    EXPECT_FALSE(second.persistent());
    EXPECT_NE(second.problem().find("another running copy of Trawlix is using it"),
              std::string::npos)
        << second.problem();
    addNote(second, "only in memory");
    EXPECT_EQ(notes(second), "only in memory;");
  }
  EXPECT_EQ(notes(first), "first's;");
  addNote(first, "more");
  EXPECT_EQ(notes(first), "first's;more;");
}

TEST_F(ProgramDatabaseTest, ReadOnlyOrNewerFileIsLeftUntouched) {
  { ProgramDatabase db(path(), kTwoSteps); }
  const std::string written = readBytes(path());
  {
    // Written by a newer program: this one knows fewer steps.
    ProgramDatabase db(path(), kOneStep);
    EXPECT_FALSE(db.persistent());
    EXPECT_NE(db.problem().find("newer version"), std::string::npos) << db.problem();
    EXPECT_EQ(notes(db), "");
  }
  EXPECT_EQ(readBytes(path()), written);

  if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
  ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
  {
    ProgramDatabase db(path(), kTwoSteps);
    EXPECT_FALSE(db.persistent());
    EXPECT_NE(db.problem().find("cannot be used"), std::string::npos) << db.problem();
  }
  EXPECT_EQ(readBytes(path()), written);
  EXPECT_FALSE(exists(path() + ".damaged"));
}

TEST_F(ProgramDatabaseTest, UnopenableFolderFallsBackToMemory) {
  ProgramDatabase db(folder.filePath(QStringLiteral("missing/sub/trawlix.db")).toStdString(),
                     kOneStep);
  EXPECT_FALSE(db.persistent());
  EXPECT_NE(db.problem().find("cannot be used"), std::string::npos) << db.problem();
  addNote(db, "x");
  EXPECT_EQ(notes(db), "x;");
}

}  // namespace
}  // namespace trawlix
