#include "search/MasterList.h"

#include "platform/ProgramDatabase.h"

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

}  // namespace
}  // namespace trawlix
