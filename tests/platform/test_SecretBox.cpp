#include "platform/SecretBox.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <stdexcept>

namespace trawlix {
namespace {

using namespace test;

// A fresh settings folder, not created yet, inside a temporary folder of its own.
class SecretBoxTest : public ::testing::Test {
protected:
  QTemporaryDir temp;
  std::string root = temp.path().toStdString();
  std::string folder = root + "/config/trawlix";
  SecretBox box{folder};
};

TEST_F(SecretBoxTest, RoundTripsAnyText) {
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
  for (char c : a) EXPECT_TRUE(c > ' ' && c < 127) << a;
}

TEST_F(SecretBoxTest, FirstSealCreatesPrivateFolderAndKey) {
  EXPECT_FALSE(exists(root + "/config"));
  box.Seal("x");
  EXPECT_EQ(modeOf(root + "/config"), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(box.keyPath()), 0600u);
  // A second box on the same folder uses the same key.
  EXPECT_EQ(SecretBox(folder).Unseal(box.Seal("shared")), "shared");
}

TEST_F(SecretBoxTest, PlainValuesPassThrough) {
  EXPECT_FALSE(SecretBox::IsSealed("plain-key"));
  EXPECT_FALSE(SecretBox::IsSealed("sealed:v2:abc"));
  EXPECT_EQ(box.Unseal("plain-key"), "plain-key");
  EXPECT_EQ(box.Unseal(""), "");
  EXPECT_FALSE(exists(box.keyPath()));
}

TEST_F(SecretBoxTest, DamagedValuesDoNotUnseal) {
  const std::string sealed = box.Seal("the secret");
  std::string flipped = sealed;
  char &c = flipped[flipped.size() / 2];
  c = c == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      flipped,
      sealed.substr(0, sealed.size() - 8),
      SecretBox::kPrefix,
      std::string(SecretBox::kPrefix) + "!!not base64!!",
      std::string(SecretBox::kPrefix) + "AAAA",  // shorter than a nonce
  };
  for (const std::string &bad : cases) EXPECT_EQ(box.Unseal(bad), std::nullopt) << bad;
}

TEST_F(SecretBoxTest, OtherMasterKeyOrNoneDoesNotUnseal) {
  const std::string sealed = box.Seal("mine");
  SecretBox other(root + "/other");
  EXPECT_EQ(other.Unseal(sealed), std::nullopt);
  EXPECT_FALSE(exists(other.keyPath()));  // reading never creates a key
  other.Seal("own key now");
  EXPECT_EQ(other.Unseal(sealed), std::nullopt);
}

TEST_F(SecretBoxTest, ADamagedKeyFileIsSetAsideAndReplaced) {
  const std::string sealed = box.Seal("x");
  std::ofstream(box.keyPath(), std::ios::trunc) << "short";
  EXPECT_EQ(box.Unseal(sealed), std::nullopt);
  std::string notice;
  const std::string resealed = box.Seal("y", &notice);
  EXPECT_NE(notice.find("must be entered again"), std::string::npos) << notice;
  EXPECT_EQ(box.Unseal(resealed), "y");
  EXPECT_EQ(box.Unseal(sealed), std::nullopt);
}

TEST_F(SecretBoxTest, UncreatableFolderThrowsWithPathAndReason) {
  std::ofstream(root + "/file") << "a regular file";
  SecretBox blocked(root + "/file/trawlix");
  try {
    blocked.Seal("x");
    FAIL() << "sealing should fail";
  } catch (const std::runtime_error &e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(root + "/file/trawlix"), std::string::npos) << what;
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
  EXPECT_TRUE(MakePrivateFolder(root + "/a/b/c/", reason)) << reason;
  std::ofstream(root + "/a/f") << "x";
  EXPECT_FALSE(MakePrivateFolder(root + "/a/f/g", reason));
  EXPECT_EQ(reason, "Not a directory");
}

}  // namespace
}  // namespace trawlix
