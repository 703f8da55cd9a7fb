/*
 * Checks that SecretBox seals text with a master key file kept in a settings folder, unseals it
 * again, and keeps that key file private. Each test gets a box on config/trawlix inside a fresh
 * temporary folder that does not exist yet, so the first Seal creates the folder and the key,
 * while Unseal, IsSealed and CheckKey on a folder without a key create nothing. A damaged key is
 * set aside as .damaged, then .damaged-2, and replaced. A key path that is a link, not a regular
 * file, readable or writable by others, or owned by another user is refused by Seal, Unseal and
 * CheckKey alike and left exactly as it was.
 */
#include "platform/secrets/SecretBox.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {
namespace {

using namespace test;

// A fresh settings folder, not created yet, inside a temporary folder of its own.
class SecretBoxTest : public ::testing::Test {
protected:
  // Members are initialised in declaration order, so temp exists before root, folder and box are
  // built from its path. Moving box above them would hand it an empty path.
  QTemporaryDir temp;
  std::string root = temp.path().toStdString();
  std::string folder = root + "/config/trawlix";
  SecretBox box{folder};
};

TEST_F(SecretBoxTest, RoundTripsAnyText) {
  // Covers empty text, multibyte UTF-8, an embedded NUL (length 10 given explicitly so the text
  // does not stop at the NUL), text that already looks sealed, and 5000 bytes.
  const std::string cases[] = {
      "",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
      "Schlüssel ✓ 鍵 🔑",
      std::string("nul\0inside", 10),
      "sealed:v1:looks-sealed-but-is-the-plain-text",
      std::string(5000, 'x'),
  };
  for (const std::string &plain : cases) {
    const std::string sealed = box.Seal(plain);
    EXPECT_TRUE(SecretBox::IsSealed(sealed));
    // Only texts of 8 bytes or more are searched for, because a short one such as "" or "x" can
    // turn up in any sealed text by chance.
    if (plain.size() >= 8) {
      EXPECT_EQ(sealed.find(plain), std::string::npos);
    }
    EXPECT_EQ(box.Unseal(sealed), plain);
  }
}

TEST_F(SecretBoxTest, SealedTextIsPrintableAndFreshEachTime) {
  const std::string a = box.Seal("key");
  const std::string b = box.Seal("key");
  EXPECT_NE(a, b);  // a new nonce every time
  // Every character must be printable ASCII other than space, so a sealed value can sit in a
  // settings file unquoted.
  for (char c : a) EXPECT_TRUE(c > ' ' && c < 127) << a;
}

TEST_F(SecretBoxTest, FirstSealCreatesPrivateFolderAndKey) {
  EXPECT_FALSE(exists(root + "/config"));
  box.Seal("x");
  // The folder made on the way and the settings folder are both 0700, and the key file is 0600
  // whatever the umask.
  EXPECT_EQ(modeOf(root + "/config"), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(box.keyPath()), 0600u);
  // A second box on the same folder uses the same key.
  EXPECT_EQ(SecretBox(folder).Unseal(box.Seal("shared")), "shared");
}

TEST_F(SecretBoxTest, PlainValuesPassThrough) {
  EXPECT_FALSE(SecretBox::IsSealed("plain-key"));
  // Only the exact prefix counts: a different version tag makes a value plain text.
  EXPECT_FALSE(SecretBox::IsSealed("sealed:v2:abc"));
  EXPECT_EQ(box.Unseal("plain-key"), "plain-key");
  EXPECT_EQ(box.Unseal(""), "");
  // Passing plain text through, even an empty value, never creates a key.
  EXPECT_FALSE(exists(box.keyPath()));
}

TEST_F(SecretBoxTest, DamagedValuesDoNotUnseal) {
  const std::string sealed = box.Seal("the secret");
  std::string flipped = sealed;
  // Changes the middle character ('A' becomes 'B', anything else becomes 'A'), so the sealed text
  // always differs in one place.
  char &c = flipped[flipped.size() / 2];
  c = c == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      flipped,
      sealed.substr(0, sealed.size() - 8),
      SecretBox::kPrefix,
      std::string(SecretBox::kPrefix) + "!!not base64!!",
      std::string(SecretBox::kPrefix) + "AAAA",  // shorter than a nonce
  };
  // Each damaged value must give nullopt rather than wrong text or an exception.
  for (const std::string &bad : cases) EXPECT_EQ(box.Unseal(bad), std::nullopt) << bad;
}

TEST_F(SecretBoxTest, OtherMasterKeyOrNoneDoesNotUnseal) {
  const std::string sealed = box.Seal("mine");
  // A box on another folder has no key of its own yet.
  SecretBox other(root + "/other");
  EXPECT_EQ(other.Unseal(sealed), std::nullopt);
  EXPECT_FALSE(exists(other.keyPath()));  // reading never creates a key
  other.Seal("own key now");
  // Even after other has made its own key, it still cannot read what box sealed.
  EXPECT_EQ(other.Unseal(sealed), std::nullopt);
}

TEST_F(SecretBoxTest, ADamagedKeyFileIsSetAsideAndReplaced) {
  const std::string sealed = box.Seal("x");
  // A 5-byte key file stands for damage. Unseal fails without replacing it, and the next Seal
  // replaces it and reports through notice.
  std::ofstream(box.keyPath(), std::ios::trunc) << "short";
  EXPECT_EQ(box.Unseal(sealed), std::nullopt);
  std::string notice;
  const std::string resealed = box.Seal("y", &notice);
  EXPECT_NE(notice.find("must be entered again"), std::string::npos) << notice;
  EXPECT_EQ(box.Unseal(resealed), "y");
  // Values sealed with the old key stay unreadable after the key is replaced.
  EXPECT_EQ(box.Unseal(sealed), std::nullopt);
}

// The text the user reads about a key file that is not used.
std::string refusedText(const std::string &path, const std::string &reason) {
  // Must match word for word: CheckKey returns this text and Seal throws it, built from the key
  // path and the case's reason.
  return "The master key file " + path + " is not used: " + reason +
         ". Until it is a file of yours that only you can read, secrets kept with the settings "
         "(such as passwords and keys) can be neither read nor stored. Removing it lets a new one "
         "be made; the secrets must then be entered again.";
}

// What a path is, without following a link: type, mode, owner and the bytes behind it.
struct Seen {
  // Holds the whole st_mode, type bits included, so a link, fifo or folder that turned into
  // something else would compare unequal.
  mode_t mode = 0;
  uid_t owner = 0;
  std::string bytes;
  bool operator==(const Seen &) const = default;
};
// Uses lstat so a link is described as itself rather than its target. Bytes are read only from a
// regular file, so a fifo is never opened.
Seen seen(const std::string &path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_mode, info.st_uid, S_ISREG(info.st_mode) ? readBytes(path) : std::string()};
}

// A key file that is not this user's own private regular file is never read, replaced, set
// aside or written through, by any of the three ways in; the user is told why.
TEST_F(SecretBoxTest, AKeyFileNotPrivatelyTheUsersIsRefusedAndLeftAsItIs) {
  const std::string sealed = box.Seal("mine");
  const std::string key = readBytes(box.keyPath());
  const std::string elsewhere = root + "/elsewhere.key";
  // Each case builds one kind of unusable key path after the sound key is removed. The reason text
  // is what the refusal must quote.
  struct Case {
    const char *reason;
    std::function<void()> make;  // replaces the sound key file
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"it is a symbolic link",
       [&] {
         writeBytes(elsewhere, key);
         ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
         // Even a link to a private copy of the right key is refused.
         ASSERT_EQ(::symlink(elsewhere.c_str(), box.keyPath().c_str()), 0);
       }},
      {"it is a symbolic link",  // dangling: creating the key would write through it
       [&] { ASSERT_EQ(::symlink((root + "/nowhere.key").c_str(), box.keyPath().c_str()), 0); }},
      {"other users may read or change it (mode 0644)",
       [&] {
         writeBytes(box.keyPath(), key);
         ASSERT_EQ(::chmod(box.keyPath().c_str(), 0644), 0);
       }},
      {"other users may read or change it (mode 0602)",
       [&] {
         writeBytes(box.keyPath(), key);
         ASSERT_EQ(::chmod(box.keyPath().c_str(), 0602), 0);
       }},
      {"it is not a regular file",
       [&] { ASSERT_EQ(::mkfifo(box.keyPath().c_str(), 0600), 0); }},
      {"it is not a regular file", [&] { ASSERT_EQ(::mkdir(box.keyPath().c_str(), 0700), 0); }},
      {"it belongs to another user",
       [&] {
         writeBytes(box.keyPath(), key);
         ASSERT_EQ(::chmod(box.keyPath().c_str(), 0600), 0);
         // Giving the file away needs root, hence needsRoot on this case.
         ASSERT_EQ(::chown(box.keyPath().c_str(), 4242, 4242), 0);
       },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a file away
    // remove_all because an earlier case may have left a folder at the key path.
    std::filesystem::remove_all(box.keyPath());
    c.make();
    // An ASSERT inside the lambda only leaves the lambda, so a fatal failure is checked here to
    // stop the test.
    if (::testing::Test::HasFatalFailure()) return;
    const Seen before = seen(box.keyPath());
    const std::string told = refusedText(box.keyPath(), c.reason);

    EXPECT_EQ(box.Unseal(sealed), std::nullopt);
    EXPECT_EQ(box.CheckKey(), told);
    try {
      box.Seal("new");
      ADD_FAILURE() << "sealing should fail";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(e.what(), told);
    }
    // The same type, mode, owner and bytes as before: nothing was replaced, written through or
    // chmodded.
    EXPECT_TRUE(seen(box.keyPath()) == before);
    EXPECT_FALSE(exists(box.keyPath() + ".damaged"));
    // The dangling link's target must not have been created through it.
    EXPECT_FALSE(exists(root + "/nowhere.key"));
  }
  // The link target from the first case keeps the key it was given.
  EXPECT_EQ(readBytes(elsewhere), key);
}

TEST_F(SecretBoxTest, CheckAtStartReplacesADamagedKeyAndCreatesNoneWhereNoneWas) {
  EXPECT_EQ(box.CheckKey(), "");
  EXPECT_FALSE(exists(box.keyPath()));  // a run that stores nothing makes no key

  const std::string sealed = box.Seal("before");
  EXPECT_EQ(box.CheckKey(), "");  // a sound key is left alone
  EXPECT_EQ(box.Unseal(sealed), "before");

  // An empty file, 33 bytes and 5 bytes are all damage, since a sound key is exactly 32 bytes, as
  // checked below.
  for (const std::string &damage : {std::string(), std::string(33, 'k'), std::string("short")}) {
    SCOPED_TRACE(damage.size());
    // Clears the previous pass's copy so this pass's copy takes the plain .damaged name rather
    // than .damaged-2.
    std::filesystem::remove(box.keyPath() + ".damaged");
    writeBytes(box.keyPath(), damage);
    EXPECT_EQ(box.CheckKey(),
              "The master key file " + box.keyPath() + " is damaged. It was set aside as " +
                  box.keyPath() +
                  ".damaged and a new one was made; secrets stored before (such as passwords "
                  "and keys) must be entered again.");
    EXPECT_EQ(readBytes(box.keyPath() + ".damaged"), damage);
    EXPECT_EQ(modeOf(box.keyPath()), 0600u);
    EXPECT_EQ(readBytes(box.keyPath()).size(), 32u);
    EXPECT_EQ(box.CheckKey(), "");  // the new key is sound
    EXPECT_EQ(box.Unseal(box.Seal("after")), "after");
  }
}

// An earlier damaged copy is the user's too: the next one gets a name of its own.
TEST_F(SecretBoxTest, ASecondDamagedKeyDoesNotOverwriteTheFirst) {
  box.Seal("x");
  writeBytes(box.keyPath(), "first");
  EXPECT_NE(box.CheckKey(), "");
  writeBytes(box.keyPath(), "second");
  std::string notice;
  // Seal, not only CheckKey, sets a damaged key aside, and this time the copy takes the next free
  // name.
  box.Seal("y", &notice);
  EXPECT_NE(notice.find(box.keyPath() + ".damaged-2 and a new one was made"), std::string::npos)
      << notice;
  EXPECT_EQ(readBytes(box.keyPath() + ".damaged"), "first");
  EXPECT_EQ(readBytes(box.keyPath() + ".damaged-2"), "second");
}

TEST_F(SecretBoxTest, UncreatableFolderThrowsWithPathAndReason) {
  std::ofstream(root + "/file") << "a regular file";
  // The folder cannot be made because its parent is a regular file.
  SecretBox blocked(root + "/file/trawlix");
  try {
    blocked.Seal("x");
    FAIL() << "sealing should fail";
  } catch (const std::runtime_error &e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(root + "/file/trawlix"), std::string::npos) << what;
    // The reason is the system's error text for ENOTDIR.
    EXPECT_NE(what.find("Not a directory"), std::string::npos) << what;
  }
}

TEST(MakePrivateFolder, CreatesMissingPartsAndAcceptsExisting) {
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString();
  std::string reason;
  ASSERT_TRUE(MakePrivateFolder(root + "/a/b/c", reason)) << reason;
  EXPECT_EQ(modeOf(root + "/a"), 0700u);
  EXPECT_EQ(modeOf(root + "/a/b/c"), 0700u);
  // A folder that already exists, written with a trailing slash, is accepted.
  EXPECT_TRUE(MakePrivateFolder(root + "/a/b/c/", reason)) << reason;
  std::ofstream(root + "/a/f") << "x";
  EXPECT_FALSE(MakePrivateFolder(root + "/a/f/g", reason));
  EXPECT_EQ(reason, "Not a directory");
}

}  // namespace
}  // namespace trawlix
