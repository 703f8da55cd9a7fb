#include "search/MasterList.h"

#include "platform/store/ProgramDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trawlix {
namespace {

class MasterListTest : public ::testing::Test {
protected:
  std::string path() const { return folder.filePath(QStringLiteral("trawlix.db")).toStdString(); }
  // The list as the program finds it at its next start.
  std::vector<MasterListRow> reopened() {
    ProgramDatabase db(path());
    EXPECT_EQ(db.problem(), "");
    return MasterList(&db).rows();
  }

  QTemporaryDir folder;
};

TEST_F(MasterListTest, EveryChangeIsThereAtTheNextStart) {
  {
    ProgramDatabase db(path());
    MasterList list(&db);
    list.AddToMasterList("Home", "http://a.test/");
    list.AddToMasterList("Home", "http://a.test/");  // duplicates are kept
    list.AddToMasterList("", "");
    list.setDescription(1, "second's <own> 'text'");
  }
  const std::vector<MasterListRow> three{{"Home", "http://a.test/", ""},
                                         {"Home", "http://a.test/", "second's <own> 'text'"},
                                         {"", "", ""}};
  EXPECT_EQ(reopened(), three);
  {
    ProgramDatabase db(path());
    MasterList list(&db);
    list.setDescriptions({"d1", "", "d3"});
    list.clear();
    list.AddToMasterList("After", "http://b.test/");
  }
  EXPECT_EQ(reopened(), (std::vector<MasterListRow>{{"After", "http://b.test/", ""}}));
}

TEST_F(MasterListTest, SignalsTellWhatChanged) {
  MasterList list;
  std::vector<int> added;
  std::vector<std::pair<int, int>> described;
  int cleared = 0;
  QObject::connect(&list, &MasterList::rowAdded, &list, [&](int i) { added.push_back(i); });
  QObject::connect(&list, &MasterList::descriptionsChanged, &list,
                   [&](int first, int last) { described.emplace_back(first, last); });
  QObject::connect(&list, &MasterList::cleared, &list, [&] { ++cleared; });
  list.AddToMasterList("a", "1");
  list.AddToMasterList("b", "2");
  list.setDescription(1, "x");
  list.setDescription(5, "outside");  // nothing to change
  list.setDescriptions({"p", "q"});
  list.clear();
  EXPECT_EQ(added, (std::vector<int>{0, 1}));
  EXPECT_EQ(described, (std::vector<std::pair<int, int>>{{1, 1}, {0, 1}}));
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(list.size(), 0);
}

// A database that fails under the list: the failure is reported once and the list goes on in
// memory.
TEST_F(MasterListTest, SaveFailureIsReportedOnceAndTheListGoesOnInMemory) {
  auto db = std::make_unique<ProgramDatabase>(path());
  MasterList list(db.get());
  list.AddToMasterList("stored", "http://a.test/");
  db->exec("DROP TABLE master_list");
  db->exec("CREATE TABLE keep(x)");
  std::vector<QString> failed;
  QObject::connect(&list, &MasterList::saveFailed, &list,
                   [&](const QString &message) { failed.push_back(message); });
  list.AddToMasterList("lost", "http://b.test/");
  list.clear();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0].startsWith(QStringLiteral("The master list could not be saved")));
  EXPECT_EQ(list.size(), 0);
}

TEST_F(MasterListTest, TenThousandRowsSaveAndLoad) {
  {
    ProgramDatabase db(path());
    MasterList list(&db);
    for (int i = 0; i < 10000; ++i) list.AddToMasterList("t" + std::to_string(i), "u");
    list.setDescriptions(std::vector<std::string>(10000, "d"));
  }
  const std::vector<MasterListRow> rows = reopened();
  ASSERT_EQ(rows.size(), 10000u);
  EXPECT_EQ(rows[9999], (MasterListRow{"t9999", "u", "d"}));
}


// Removing a row keeps the others in order at the next start, wherever the row stood; the time a
// copy was kept is kept with its row.
TEST_F(MasterListTest, RemovedRowsStayRemovedAndKeptCopiesStayWithTheirRows) {
  std::vector<std::string> names;
  {
    ProgramDatabase db(path());
    MasterList list(&db);
    std::vector<int> removed, kept;
    QObject::connect(&list, &MasterList::rowRemoved, &list, [&](int i) { removed.push_back(i); });
    QObject::connect(&list, &MasterList::keptCopyChanged, &list, [&](int i) { kept.push_back(i); });
    for (const char *t : {"a", "b", "c", "d", "e"}) list.AddToMasterList(t, std::string("http://") + t);
    for (const MasterListRow &row : list.rows()) names.push_back(row.copyName);
    list.setKeptCopy(names[3], 1234);
    list.removeRow(1);  // inside
    list.removeRow(3);  // the last
    list.removeRow(0);  // the first
    list.removeRow(7);  // outside: nothing
    list.setKeptCopy(names[0], 99);  // its row is gone: nothing
    EXPECT_EQ(removed, (std::vector<int>{1, 3, 0}));
    EXPECT_EQ(kept, (std::vector<int>{3}));
    list.AddToMasterList("f", "http://f");
  }
  const std::vector<MasterListRow> rows = reopened();
  ASSERT_EQ(rows, (std::vector<MasterListRow>{{"c", "http://c", ""}, {"d", "http://d", ""},
                                               {"f", "http://f", ""}}));
  EXPECT_EQ(rows[0].copyName, names[2]);
  EXPECT_EQ(rows[1].keptAt, 1234);
  EXPECT_EQ(rows[0].keptAt, 0);
  EXPECT_GT(rows[2].added, 1700000000);
  EXPECT_NE(rows[2].copyName, rows[0].copyName);
  EXPECT_EQ(rows[2].copyName.size(), 16u);
}

// An import adds what is new, all in one go; addresses already on the list or earlier in the
// file are left out; a database that fails leaves the list and the file as they were.
TEST_F(MasterListTest, ImportAddsAllNewRowsOrNone) {
  auto db = std::make_unique<ProgramDatabase>(path());
  MasterList list(db.get());
  list.AddToMasterList("old", "http://a.test/");
  std::vector<std::pair<int, int>> imported;
  QObject::connect(&list, &MasterList::rowsImported, &list,
                   [&](int first, int last) { imported.emplace_back(first, last); });
  MasterListRow dated{"B", "http://b.test/", "about b"};
  dated.added = 1700000000;
  const MasterList::Imported done = list.importRows(
      {{"A again", "http://a.test/", ""}, dated, {"B twice", "http://b.test/", ""},
       {"C", "http://c.test/", ""}});
  EXPECT_EQ(done.added, 2u);
  EXPECT_EQ(done.duplicates, 2u);
  EXPECT_EQ(imported, (std::vector<std::pair<int, int>>{{1, 2}}));
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list.rows()[1].added, 1700000000);
  EXPECT_GT(list.rows()[2].added, 1700000000);  // undated: the day it was imported

  // A failure half way through: the second row cannot be stored.
  db->exec("CREATE TRIGGER refuse BEFORE INSERT ON master_list WHEN NEW.url = 'http://e.test/' "
           "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  EXPECT_THROW(list.importRows({{"D", "http://d.test/", ""}, {"E", "http://e.test/", ""}}),
               DatabaseError);
  EXPECT_EQ(list.size(), 3);
  EXPECT_EQ(imported.size(), 1u);
  db.reset();
  EXPECT_EQ(reopened(), (std::vector<MasterListRow>{{"old", "http://a.test/", ""},
                                                     {"B", "http://b.test/", "about b"},
                                                     {"C", "http://c.test/", ""}}));
}

}  // namespace
}  // namespace trawlix
