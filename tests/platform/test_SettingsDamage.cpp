#include "platform/settings/SettingsStore.h"
#include "support/Files.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace trawlix {
namespace {

using namespace std::string_literals;
using test::exists;
using test::modeOf;
using test::readBytes;
using test::writeBytes;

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
  EXPECT_EQ(readBytes(store.filePath() + ".damaged"), damaged);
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
  EXPECT_EQ(readBytes(keyPath + ".damaged"), "short");
  EXPECT_EQ(store.secret("Google", "TheKey"), "after");
  // What the lost key protected cannot be read, and says so in the usual way.
  EXPECT_EQ(store.secret("Mail", "Password"), SettingsStore::kUnreadableSecret);
  // A sound key brings no notice.
  notice.clear();
  EXPECT_TRUE(store.setSecret("Google", "TheKey", "again", error, &notice)) << error;
  EXPECT_TRUE(notice.empty()) << notice;
  EXPECT_TRUE(exists(keyPath));
}

// What the user is told at start about a settings file set aside.
std::string setAsideText(const std::string &path) {
  return "The settings file " + path + " is damaged. It was set aside as " + path +
         ".damaged, and the settings are back to their defaults.";
}

// Bytes as a failing disk or a stray write leaves them: 64 of them from a fixed seed.
std::string randomBytes(unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(generator() & 0xff));
  return bytes;
}

// Whether QSettings alone would have taken the file for settings.
bool qsettingsAccepts(const std::string &path) {
  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  settings.allKeys();
  return settings.status() == QSettings::NoError;
}

// At start a settings file that is not settings is set aside whole and the run starts from the
// defaults; one that is settings, however bare, is left alone.
TEST_F(SettingsDamageTest, AtStartADamagedSettingsFileIsSetAsideAndTheUserTold) {
  std::vector<std::pair<std::string, std::string>> damaged = {
      {"unclosed section", "[Google\nTheKey=old\n"},
      {"NUL byte", "[Hosts]\nSearchApi=api.exa\0mple\n"s},
      {"control byte", "[Hosts]\nSearchApi=api\x01.example\n"},
      {"no UTF-8", "[Hosts]\nSearchApi=api.\xff\xfe.example\n"},
  };
  // Each file in a folder of its own: QSettings keeps what it read of a path while the file's
  // size and time stay the same, and these files are written within moments of each other.
  int cases = 0;
  const auto fresh = [&] {
    const std::string caseFolder = folder + "/case" + std::to_string(++cases);
    EXPECT_EQ(::mkdir(caseFolder.c_str(), 0700), 0);
    return SettingsStore(caseFolder);
  };
  int acceptedByQSettings = 0;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    damaged.push_back({"random bytes, seed " + std::to_string(seed), randomBytes(seed)});
    const std::string sample = folder + "/sample" + std::to_string(seed) + ".ini";
    writeBytes(sample, damaged.back().second);
    acceptedByQSettings += qsettingsAccepts(sample);
  }
  // The case that matters: some such files are settings to QSettings, with a key of garbage.
  EXPECT_GT(acceptedByQSettings, 0);

  for (const auto &[what, bytes] : damaged) {
    SCOPED_TRACE(what);
    SettingsStore run = fresh();
    const std::string path = run.filePath();
    writeBytes(path, bytes);
    EXPECT_EQ(run.CheckAtStart(), std::vector<std::string>{setAsideText(path)});
    EXPECT_EQ(readBytes(path + ".damaged"), bytes);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(run.readHosts().searchApi, ServiceHosts().searchApi);
    // Asked again in the same run: the same texts, nothing checked or moved again.
    EXPECT_EQ(run.CheckAtStart(), std::vector<std::string>{setAsideText(path)});
  }

  const std::string sound[] = {
      "",
      "\n  \n",
      "; only a comment\n",
      "[Google]\n",
      "[Google]\r\nTheKey=sealed:v1:abc\r\n",
      "[Hosts]\nSearchApi=api.example:81\t\n[Browser]\nHomePage=http://h.example/Schl\xc3\xbcssel\n",
  };
  for (const std::string &bytes : sound) {
    SCOPED_TRACE(bytes);
    SettingsStore run = fresh();
    writeBytes(run.filePath(), bytes);
    EXPECT_TRUE(run.CheckAtStart().empty());
    EXPECT_EQ(readBytes(run.filePath()), bytes);
  }
  // What the program writes itself always reads as settings, control characters and all.
  std::string error;
  ASSERT_TRUE(store.setValue("S", "Odd", "tab\tbell\x07nul\0end"s, error)) << error;
  ASSERT_TRUE(store.setValue("S", "Text", "Schl\xc3\xbcssel \xe2\x9c\x93", error)) << error;
  EXPECT_TRUE(SettingsStore(folder).CheckAtStart().empty());
  EXPECT_EQ(store.value("S", "Text"), "Schl\xc3\xbcssel \xe2\x9c\x93");
}

// Random bytes are damage for a write too: the file is never written over.
TEST_F(SettingsDamageTest, RandomBytesAreNeverWrittenOver) {
  const std::string bytes = randomBytes(1);
  writeBytes(store.filePath(), bytes);
  ASSERT_TRUE(qsettingsAccepts(store.filePath()));
  std::string error;
  EXPECT_FALSE(store.setValue("Google", "TheKey", "k", error));
  EXPECT_EQ(error, "The settings file " + store.filePath() +
                       " is damaged, so nothing was stored. It was set aside as " +
                       store.filePath() + ".damaged; store the setting again to start a new one.");
  EXPECT_EQ(readBytes(store.filePath() + ".damaged"), bytes);
}

// Both files damaged: one text for each, the settings first, and a new master key in place.
TEST_F(SettingsDamageTest, AtStartBothDamagedFilesAreToldInOrder) {
  std::string error;
  ASSERT_TRUE(store.setSecret("Google", "TheKey", "k", error)) << error;
  const std::string keyPath = folder + "/master.key";
  writeBytes(store.filePath(), randomBytes(1));
  std::ofstream(keyPath, std::ios::binary | std::ios::trunc) << "short";
  SettingsStore run(folder);
  EXPECT_EQ(run.CheckAtStart(),
            (std::vector<std::string>{
                setAsideText(store.filePath()),
                "The master key file " + keyPath + " is damaged. It was set aside as " + keyPath +
                    ".damaged and a new one was made; secrets stored before (such as passwords "
                    "and keys) must be entered again."}));
  EXPECT_EQ(readBytes(keyPath + ".damaged"), "short");
  EXPECT_EQ(modeOf(keyPath), 0600u);
  EXPECT_FALSE(run.entryExists());
}

}  // namespace
}  // namespace trawlix
