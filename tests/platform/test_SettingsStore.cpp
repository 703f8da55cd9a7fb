/*
 * Exercises SettingsStore on a settings folder two levels below a fresh temporary folder: creating
 * the entry, plain values, secrets sealed under a master key, the [Hosts] section over the
 * ServiceHosts defaults, and failures that report the path and the system's reason. Several tests
 * write through one store and read through another SettingsStore on the same folder, so what is
 * checked is what reached the file. Reading creates nothing; createEntry and the setters make the
 * folders at 0700 and the files at 0600.
 */
#include "platform/settings/SettingsStore.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <unistd.h>

namespace trawlix {
namespace {

using namespace test;

// A settings folder of its own, two levels below a fresh temporary folder, not created yet.
class SettingsStoreTest : public ::testing::Test {
protected:
  QTemporaryDir temp;
  std::string root = temp.path().toStdString();
  SettingsStore store{root + "/config/trawlix"};
  std::string error;

  // Creates the entry first so the folders and a private file exist, then replaces the whole file
  // with the given text, as a file written by hand would be.
  void writeFile(const std::string &text) {
    ASSERT_TRUE(store.createEntry(error)) << error;
    std::ofstream(store.filePath(), std::ios::trunc) << text;
  }
};

TEST_F(SettingsStoreTest, CreateEntryMakesPrivateFolderAndFile) {
  EXPECT_FALSE(store.entryExists());
  EXPECT_EQ(store.value("Google", "TheKey"), std::nullopt);
  EXPECT_FALSE(exists(store.folder()));  // reading creates nothing

  ASSERT_TRUE(store.createEntry(error)) << error;
  EXPECT_TRUE(store.entryExists());
  EXPECT_EQ(modeOf(root + "/config"), 0700u);
  EXPECT_EQ(modeOf(store.folder()), 0700u);
  EXPECT_EQ(modeOf(store.filePath()), 0600u);
  EXPECT_EQ(store.value("Google", "TheKey"), std::nullopt);
}

TEST_F(SettingsStoreTest, ValuesRoundTripAndFileStaysPrivate) {
  const std::pair<std::string, std::string> cases[] = {
      {"Plain", "abc123"},
      {"Empty", ""},
      {"Commas", "a,b, c"},
      {"Syntax", "x = y ; [z] # w"},
      {"Spaces", "  padded  "},
      {"Quotes", "say \"hi\" \\ back"},
      {"Unicode", "Schlüssel ✓ 鍵"},
  };
  for (const auto &[name, text] : cases) ASSERT_TRUE(store.setValue("S", name, text, error)) << error;
  ASSERT_TRUE(store.setValue("S", "Plain", "replaced", error)) << error;

  // A second store on the same folder has to read from disk, so each value must have reached the
  // file and not only the first object.
  SettingsStore again(store.folder());
  for (const auto &[name, text] : cases)
    EXPECT_EQ(again.value("S", name), name == "Plain" ? "replaced" : text) << name;
  EXPECT_EQ(again.value("Other", "Plain"), std::nullopt);
  EXPECT_EQ(modeOf(store.filePath()), 0600u);
}

TEST_F(SettingsStoreTest, ReadsHandWrittenFile) {
  writeFile("[Google]\nTheKey=hand,written\n[Hosts]\nSearchApi=api.example:81\n");
  // The comma does not split the value: it comes back as the one string written.
  EXPECT_EQ(store.value("Google", "TheKey"), "hand,written");
  // A value that is not sealed is returned by secret() as it stands.
  EXPECT_EQ(store.secret("Google", "TheKey"), "hand,written");
}

TEST_F(SettingsStoreTest, SecretsAreStoredSealedAndReadPlain) {
  ASSERT_TRUE(store.setSecret("Google", "TheKey", "k-ÿ-secret", error)) << error;
  const std::optional<std::string> raw = store.value("Google", "TheKey");
  ASSERT_TRUE(raw);
  // The stored form is sealed and holds no readable piece of the secret.
  EXPECT_TRUE(SecretBox::IsSealed(*raw));
  EXPECT_EQ(raw->find("secret"), std::string::npos);
  EXPECT_EQ(store.secret("Google", "TheKey"), "k-ÿ-secret");
  // A key never set is nullopt, unlike a sealed value that cannot be opened.
  EXPECT_EQ(store.secret("Google", "Missing"), std::nullopt);
  EXPECT_EQ(modeOf(store.folder() + "/" + SecretBox::kKeyFileName), 0600u);
  EXPECT_EQ(modeOf(store.filePath()), 0600u);
}

TEST_F(SettingsStoreTest, SecretUnderAnotherMasterKeyReadsUnassigned) {
  ASSERT_TRUE(store.setSecret("Google", "TheKey", "mine", error)) << error;
  SettingsStore other(root + "/other");
  ASSERT_TRUE(other.setSecret("Google", "Unrelated", "x", error)) << error;  // its own key
  // The sealed text from the first store is copied in under the other store's own key.
  ASSERT_TRUE(other.setValue("Google", "TheKey", *store.value("Google", "TheKey"), error));
  EXPECT_EQ(other.secret("Google", "TheKey"), "unassigned");

  ::unlink((store.folder() + "/" + SecretBox::kKeyFileName).c_str());
  // Without its key file the store can no longer open its own secret, and reads it the same way.
  EXPECT_EQ(store.secret("Google", "TheKey"), "unassigned");
}

TEST_F(SettingsStoreTest, UnwritablePlaceGivesPathAndReason) {
  std::ofstream(root + "/file") << "a regular file";
  // A regular file stands where a folder must go, so making the folder fails with the system's
  // "Not a directory".
  SettingsStore blocked(root + "/file/trawlix");
  struct Case {
    const char *what;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"createEntry", [&] { return blocked.createEntry(error); }},
      {"setValue", [&] { return blocked.setValue("S", "N", "v", error); }},
      {"setSecret", [&] { return blocked.setSecret("S", "N", "the-secret", error); }},
  };
  for (const Case &c : cases) {
    error.clear();
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_NE(error.find(root + "/file/trawlix"), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << c.what << ": " << error;
    // The secret itself never appears in the error text.
    EXPECT_EQ(error.find("the-secret"), std::string::npos) << error;
  }
  EXPECT_FALSE(blocked.entryExists());
}

TEST_F(SettingsStoreTest, SettingsPathThatIsAFolderIsReported) {
  // Makes the middle folder, then the store's folder, then a folder at the settings file's own
  // path.
  ASSERT_EQ(::mkdir(store.folder().substr(0, store.folder().rfind('/')).c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(store.folder().c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(store.filePath().c_str(), 0700), 0);
  // A folder at the file's path does not count as an entry.
  EXPECT_FALSE(store.entryExists());
  EXPECT_FALSE(store.setValue("S", "N", "v", error));
  EXPECT_NE(error.find(store.filePath()), std::string::npos) << error;
}

TEST_F(SettingsStoreTest, HostsOverrideDefaultsWithoutWriting) {
  const ServiceHosts defaults;
  // With no file every host is the default, and reading creates nothing.
  EXPECT_EQ(store.readHosts().searchApi, defaults.searchApi);
  EXPECT_FALSE(store.entryExists());

  writeFile("[Hosts]\nSearchApi=api.example:81\nHelp=help.example\nSuggest=s.example\n"
            "Sets=sets.example\nAccounts=accounts.example\nProviderSite=www.example.com\n"
            "Unknown=ignored\n");
  const ServiceHosts hosts = store.readHosts();
  EXPECT_EQ(hosts.searchApi, "api.example:81");
  EXPECT_EQ(hosts.help, "help.example");
  EXPECT_EQ(hosts.suggest, "s.example");
  EXPECT_EQ(hosts.sets, "sets.example");
  EXPECT_EQ(hosts.accounts, "accounts.example");
  EXPECT_EQ(hosts.providerSite, "www.example.com");

  // An empty value, as for Sets, keeps the default, as does a host left out; Unknown in the file
  // before was ignored.
  writeFile("[Hosts]\nHelp=help.example\nSets=\n");
  const ServiceHosts partial = store.readHosts();
  EXPECT_EQ(partial.help, "help.example");
  EXPECT_EQ(partial.sets, defaults.sets);
  EXPECT_EQ(partial.accounts, defaults.accounts);
}

}  // namespace
}  // namespace trawlix
