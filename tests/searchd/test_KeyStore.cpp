// The key store on its own: which keys a service accepts with and without a key file, and the
// operator's commands on that file while a service holds it.

#include "searchd/KeyStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace trawlix::searchd {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class KeyStoreTest : public ::testing::Test {
protected:
  // The folder's name joins the process id and the test's name, so each test and each concurrent
  // run of the suite gets its own folder; removing it first clears whatever a run that died before
  // TearDown left behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("trawlix-keys-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every call writes the same "keys" file in the test's folder, replacing its text, and sets the
  // permissions only after the text is written; by default only the owner may read and write it.
  std::string file(const std::string &text, fs::perms perms = fs::perms::owner_read |
                                                               fs::perms::owner_write) {
    const std::string path = (dir_ / "keys").string();
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete before its permissions change and before the path is handed out.
    std::ofstream(path) << text;
    fs::permissions(path, perms);
    return path;
  }

  fs::path dir_;
};

// The store looks at its file at most once a second: wait, within a bound, for what it answers.
bool eventually(KeyStore &keys, const std::string &key, bool accepted) {
  // Five seconds is several times the store's one-second reread interval; on timeout this returns
  // false, so the EXPECT fails instead of the test hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (keys.accepts(key) != accepted) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST_F(KeyStoreTest, WhichKeysAreAccepted) {
  // Three stores side by side: one with no file, one told to accept any key, and one that reads
  // the listed file.
  KeyStore open;
  KeyStore anyKey;
  anyKey.acceptAnyKey();
  KeyStore listed(file("# the group's keys\nalpha\n\nbeta-key_2\n"));
  struct Case {
    const char *name;
    KeyStore &store;
    std::string key;
    bool accepted;
  };
  // Without a file, the empty key and "unassigned" are refused, while acceptAnyKey admits even
  // those; in a file, a line starting with "#" and a blank line give no key, and a key must match
  // a whole line, so "alph" fails.
  const Case cases[] = {
      {"no file: any key", open, "some-key", true},
      {"no file: the empty key", open, "", false},
      {"no file: the placeholder", open, "unassigned", false},
      {"owner's service: the empty key", anyKey, "", true},
      {"owner's service: the placeholder", anyKey, "unassigned", true},
      {"file: a listed key", listed, "alpha", true},
      {"file: another listed key", listed, "beta-key_2", true},
      {"file: a key not listed", listed, "gamma", false},
      {"file: a comment is no key", listed, "# the group's keys", false},
      {"file: a listed key's prefix", listed, "alph", false},
      {"file: the empty key", listed, "", false},
  };
  for (const Case &c : cases) EXPECT_EQ(c.store.accepts(c.key), c.accepted) << c.name;
  EXPECT_FALSE(open.accepts(std::string(4096, 'k'))) << "a key far longer than any real one";
}

TEST_F(KeyStoreTest, CommandsOnTheFileTakeEffectWhileTheServiceRuns) {
  const std::string path = file("alpha\n");
  KeyStore keys(path);
  ASSERT_TRUE(keys.accepts("alpha"));
  ASSERT_FALSE(keys.accepts("gamma"));

  std::string error;
  // AddKey and RevokeKey change the file by its path while this store still holds it, and the
  // store only sees the change when it rereads, so the result is awaited.
  ASSERT_TRUE(AddKey(path, "gamma", error)) << error;
  EXPECT_TRUE(eventually(keys, "gamma", true));

  ASSERT_TRUE(RevokeKey(path, "alpha", error)) << error;
  EXPECT_TRUE(eventually(keys, "alpha", false));
  EXPECT_TRUE(keys.accepts("gamma"));
  // Revoking a key that is no longer listed reports failure.
  EXPECT_FALSE(RevokeKey(path, "alpha", error)) << "a key revoked twice";

  const auto listed = ListKeys(path, error);
  ASSERT_TRUE(listed) << error;
  EXPECT_EQ(*listed, std::vector<std::string>{"gamma"});
  // Rewritten through a temporary file, the file stays its owner's alone.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KeyStoreTest, AKeyFileOthersCanReadIsMadeTheOwnersAlone) {
  const std::string path = file("alpha\n", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
  // Opening the store is enough to strip the group and others bits shown above.
  KeyStore keys(path);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(keys.accepts("alpha"));
}

TEST_F(KeyStoreTest, NewKeysAreLongRandomAndSafeAnywhere) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string error;
    const auto key = NewKey(error);
    ASSERT_TRUE(key) << error;
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(key->find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << *key;
    seen.insert(*key);
  }
  // Fifty distinct values means no two of the draws were equal.
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace trawlix::searchd
