#include "platform/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace trawlix {
namespace {

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  for (char c; in.get(c);) text.push_back(c);
  return text;
}

bool exists(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

class SettingsDamageTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  std::string folder = dir.path().toStdString();
  SettingsStore store{folder};
};

TEST_F(SettingsDamageTest, ADamagedSettingsFileIsSetAsideAndNothingIsClaimedOrLost) {
  const std::string damaged = "[Google\nTheKey=old\n[Hosts]\nSearchApi=example.test\n";
  std::ofstream(store.filePath(), std::ios::binary) << damaged;
  std::string error;
  EXPECT_FALSE(store.setSecret("Google", "TheKey", "new-key", error));
  EXPECT_NE(error.find("is damaged, so nothing was stored"), std::string::npos) << error;
  EXPECT_NE(error.find(store.filePath() + ".damaged"), std::string::npos) << error;
  // The damaged file is kept whole for the user, and the failure told is true.
  EXPECT_EQ(readAll(store.filePath() + ".damaged"), damaged);
  EXPECT_FALSE(store.secret("Google", "TheKey"));
  // Storing again starts a new file.
  EXPECT_TRUE(store.setSecret("Google", "TheKey", "new-key", error)) << error;
  EXPECT_EQ(store.secret("Google", "TheKey"), "new-key");
}

TEST_F(SettingsDamageTest, ADamagedMasterKeyIsReplacedAndTheUserIsTold) {
  std::string error;
  ASSERT_TRUE(store.setSecret("Mail", "Password", "before", error)) << error;
  const std::string keyPath = folder + "/master.key";
  std::ofstream(keyPath, std::ios::binary | std::ios::trunc) << "short";
  std::string notice;
  EXPECT_TRUE(store.setSecret("Google", "TheKey", "after", error, &notice)) << error;
  EXPECT_NE(notice.find("must be entered again"), std::string::npos) << notice;
  EXPECT_NE(notice.find(keyPath + ".damaged"), std::string::npos) << notice;
  EXPECT_EQ(readAll(keyPath + ".damaged"), "short");
  EXPECT_EQ(store.secret("Google", "TheKey"), "after");
  // What the lost key protected cannot be read, and says so in the usual way.
  EXPECT_EQ(store.secret("Mail", "Password"), SettingsStore::kUnreadableSecret);
  // A sound key brings no notice.
  notice.clear();
  EXPECT_TRUE(store.setSecret("Google", "TheKey", "again", error, &notice)) << error;
  EXPECT_TRUE(notice.empty()) << notice;
  EXPECT_TRUE(exists(keyPath));
}

}  // namespace
}  // namespace trawlix
