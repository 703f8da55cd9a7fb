/*
 * Tests AccessKey's start-up, key entry and warnings against a temporary settings folder and fake
 * dialogs that record every box and answer input boxes from a queue. Several AccessKey objects
 * built over the same SettingsStore act as successive runs, so whatever one run seals into the
 * store is what the next run reads. StartupStep runs before KeyAcquired, GoogleKey or OnActivated
 * are checked, and KeyButtonClick and GetKeyMenuItemClick are checked after it. For every test,
 * TearDown checks that no message, error or prompt contains the key and that every input box was
 * masked.
 */
#include "search/AccessKey.h"

#include "platform/net/ServiceHosts.h"
#include "support/FakeDialogs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace trawlix {
namespace {

// The value is distinctive so TearDown can search every recorded dialog text for it; finding it
// there means the key reached a visible box.
constexpr const char *kKey = "Kx9-secret-KEY";

// One settings folder per test, and a fresh AccessKey per simulated run of the program.
class AccessKeyTest : public ::testing::Test {
protected:
  // The folder is removed with its contents when the fixture goes away, so each test starts with
  // no settings entry and no master key.
  QTemporaryDir temp;
  std::string root = temp.path().toStdString();
  // Members initialise in declaration order, so temp and root must stay declared above this line
  // or the store would be built from an empty path.
  SettingsStore store{root + "/config/trawlix"};
  test::FakeDialogs dialogs;
  // AccessKey's later calls see changes made to these fields after it was built, as the prompt and
  // account-page tests expect.
  ServiceHosts hosts;  // the program's hosts, as every run is given them

  // These checks run after every test body, so every test is also a check on masking and on
  // keeping the key out of sight.
  void TearDown() override {
    for (const auto &text : dialogs.messages) EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    for (const auto &text : dialogs.errors) EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    for (const auto &input : dialogs.inputs) {
      EXPECT_TRUE(input.masked) << input.caption;
      EXPECT_EQ(input.prompt.find(kKey), std::string::npos);
    }
  }

  // Each call simulates one program start, with StartupStep already run; dialogs keep recording
  // across runs, so counts after a second start are totals.
  std::unique_ptr<AccessKey> startRun() {
    auto key = std::make_unique<AccessKey>(store, dialogs, hosts);
    key->StartupStep();
    return key;
  }

  // Returns the stored text without unsealing it, so a test can check whether it is sealed;
  // "<missing>" marks an entry that lacks the key.
  std::string rawStored() { return store.value("Google", "TheKey").value_or("<missing>"); }
};

// With no stored key, start-up prompts once with "unassigned" as the initial text, seals the
// answer into the store, and leaves KeyAcquired false so activation warns.
TEST_F(AccessKeyTest, FirstStartAsksStoresSealedAndKeepsWarning) {
  dialogs.answerNext(kKey);
  auto run = startRun();

  ASSERT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(dialogs.inputs[0].caption, "Google Key");
  EXPECT_EQ(dialogs.inputs[0].prompt, "Enter your Google Key here: ");
  EXPECT_EQ(dialogs.inputs[0].initial, "unassigned");
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Key not found, creating key.."});
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(run->GoogleKey(), kKey);
  // KeyAcquired records whether a key was found at start, not whether one is held now.
  EXPECT_FALSE(run->KeyAcquired());
  EXPECT_TRUE(SecretBox::IsSealed(rawStored()));
  EXPECT_EQ(store.secret("Google", "TheKey"), kKey);

  dialogs.messages.clear();
  run->OnActivated();
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{"Google Key not aquired.\rGet Key from Google via Help menu "
                                     "item\r\rThen use License Key button to enter key"});

  // Next start: read back, no prompt, no warning.
  dialogs.messages.clear();
  auto next = startRun();
  // The count is still one because the second start read the sealed key and did not prompt.
  EXPECT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(next->GoogleKey(), kKey);
  EXPECT_TRUE(next->KeyAcquired());
  next->OnActivated();
  // With the key acquired, repeated activations stay silent.
  next->OnActivated();
  EXPECT_TRUE(dialogs.messages.empty());
}

// Cancelling the first prompt keeps the placeholder and creates no settings entry; no message is
// shown at start.
TEST_F(AccessKeyTest, CancelAtStartStoresNothing) {
  dialogs.answerNext(std::nullopt);
  auto run = startRun();
  EXPECT_EQ(run->GoogleKey(), "unassigned");
  EXPECT_FALSE(run->KeyAcquired());
  EXPECT_FALSE(store.entryExists());
  EXPECT_TRUE(dialogs.messages.empty());
}

// An existing entry without the key counts as acquired and brings no prompt, even though the key
// reads as the placeholder.
TEST_F(AccessKeyTest, EntryWithoutKeyReadsUnassignedWithoutPrompt) {
  std::string error;
  ASSERT_TRUE(store.createEntry(error)) << error;
  auto run = startRun();
  EXPECT_TRUE(dialogs.inputs.empty());
  EXPECT_EQ(run->GoogleKey(), "unassigned");
  EXPECT_TRUE(run->KeyAcquired());
}

// Cancelling the License Key dialog still writes the current key, here the placeholder, sealed, so
// the entry now exists and the next start reports it as acquired.
TEST_F(AccessKeyTest, LicenseKeyCancelStoresCurrentKey) {
  dialogs.answerNext(std::nullopt);
  auto run = startRun();  // no key stored, no entry
  // Hosts moved after start-up: the prompt names the provider's site as it is now.
  hosts.providerSite = "www.keys.example";
  dialogs.answerNext(std::nullopt);
  // This is the second queued cancel, answered by the License Key dialog.
  run->KeyButtonClick();

  ASSERT_EQ(dialogs.inputs.size(), 2u);
  EXPECT_EQ(dialogs.inputs[1].caption, "Enter Google Key");
  EXPECT_EQ(dialogs.inputs[1].prompt,
            "Here you can enter your Google Key for access\rto their automated services. Go to "
            "www.keys.example\r and register and they will email you your key.\r\rIf you have "
            "your key, enter it here and press 'Okay'");
  EXPECT_EQ(dialogs.inputs[1].initial, "unassigned");
  EXPECT_TRUE(SecretBox::IsSealed(rawStored()));
  EXPECT_EQ(store.secret("Google", "TheKey"), "unassigned");
  EXPECT_FALSE(run->KeyAcquired());

  auto next = startRun();
  EXPECT_TRUE(next->KeyAcquired());
  EXPECT_EQ(next->GoogleKey(), "unassigned");
}

// OK in the License Key dialog replaces the key in memory and in the store, and the dialog opens
// with the key currently held.
TEST_F(AccessKeyTest, LicenseKeyOkReplacesKeyForThisRun) {
  dialogs.answerNext("old-key");
  auto run = startRun();
  dialogs.answerNext(kKey);
  run->KeyButtonClick();
  EXPECT_EQ(dialogs.inputs[1].initial, "old-key");
  EXPECT_EQ(run->GoogleKey(), kKey);
  EXPECT_FALSE(run->KeyAcquired());  // set once, at start-up
  EXPECT_EQ(store.secret("Google", "TheKey"), kKey);
}

TEST_F(AccessKeyTest, ADamagedMasterKeyIsReplacedAndTheUserToldToReenterSecrets) {
  dialogs.answerNext("old-key");
  auto run = startRun();
  // Overwrites the master key while this run still holds the old key in memory.
  std::ofstream(root + "/config/trawlix/master.key", std::ios::trunc) << "damaged";
  dialogs.messages.clear();
  dialogs.answerNext(kKey);
  // Saving the new key meets the damaged master key: one message tells the user, no error box is
  // shown, and the key is still stored.
  run->KeyButtonClick();
  EXPECT_TRUE(dialogs.errors.empty());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("must be entered again"), std::string::npos);
  EXPECT_EQ(store.secret("Google", "TheKey"), kKey);
}

// Dialogs that note, at each input box, how many errors had been shown by then.
class OrderedDialogs : public test::FakeDialogs {
public:
  // Holds one entry per input box, recording errors.size() at that moment, so the order of error
  // boxes and prompts can be checked.
  std::vector<std::size_t> errorsBeforeInput;
  bool inputBox(const std::string &caption, const std::string &prompt, std::string &value,
                bool masked) override {
    errorsBeforeInput.push_back(errors.size());
    return FakeDialogs::inputBox(caption, prompt, value, masked);
  }
};

// Damage found at start is told in one box before the key is read: a settings file set aside
// brings the key prompt after the box, a master key replaced leaves the key unreadable but the
// user knows why.
TEST_F(AccessKeyTest, DamageFoundAtStartIsToldBeforeTheKeyIsRead) {
  const std::string folder = root + "/config/trawlix";
  const std::string ini = folder + "/trawlix.ini";
  const std::string keyFile = folder + "/master.key";
  const std::string iniTold = "The settings file " + ini + " is damaged. It was set aside as " +
                              ini + ".damaged, and the settings are back to their defaults.";
  const std::string keyTold =
      "The master key file " + keyFile + " is damaged. It was set aside as " + keyFile +
      ".damaged and a new one was made; secrets stored before (such as passwords and keys) must "
      "be entered again.";
  struct Case {
    const char *what;
    bool damageIni, damageKey;
    std::string told;
    bool prompted;
  };
  // Settings damage loses the entry, so the prompt follows the box. Master-key damage alone keeps
  // the entry, so there is no prompt but the sealed key cannot be opened. Damage to both gives
  // both texts in one box, separated by a blank line.
  const Case cases[] = {
      {"settings", true, false, iniTold, true},
      {"master key", false, true, keyTold, false},
      {"both", true, true, iniTold + "\r\r" + keyTold, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a freshly sealed key in a rebuilt folder.
    std::filesystem::remove_all(folder);
    std::string error;
    ASSERT_TRUE(store.setSecret("Google", "TheKey", kKey, error)) << error;
    if (c.damageIni) std::ofstream(ini, std::ios::trunc) << "\x8f\xa3=\xfe garbage";
    if (c.damageKey) std::ofstream(keyFile, std::ios::trunc) << "damaged";

    // A new store per case means the damage is found when this run opens the folder.
    SettingsStore thisRun(folder);
    OrderedDialogs shown;
    // The queued cancel answers the prompt in the cases that show one; otherwise it stays unused.
    shown.answerNext(std::nullopt);
    AccessKey run(thisRun, shown, hosts);
    run.StartupStep();
    EXPECT_EQ(shown.errors, std::vector<std::string>{c.told});
    if (c.prompted) {
      ASSERT_EQ(shown.inputs.size(), 1u);
      EXPECT_EQ(shown.inputs[0].caption, "Google Key");
      // Exactly one error box came before the only prompt, so the damage is told before the user
      // is asked.
      EXPECT_EQ(shown.errorsBeforeInput, std::vector<std::size_t>{1});
      EXPECT_FALSE(run.KeyAcquired());
    } else {
      EXPECT_TRUE(shown.inputs.empty());
      EXPECT_TRUE(run.KeyAcquired());
    }
    // Either way the key ends as the placeholder: the prompt was cancelled or the sealed value was
    // unreadable.
    EXPECT_EQ(run.GoogleKey(), "unassigned");
  }
}

// Without damage the start is as quiet as ever.
TEST_F(AccessKeyTest, SoundFilesBringNoWordAtStart) {
  std::string error;
  ASSERT_TRUE(store.setSecret("Google", "TheKey", kKey, error)) << error;
  auto run = startRun();
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(run->GoogleKey(), kKey);
}

// A key stored unsealed is used as it is at start. The next KeyButtonClick, even when cancelled,
// stores it sealed, and a later start reads it back.
TEST_F(AccessKeyTest, PlainKeyOfEarlierVersionIsUsedThenSealed) {
  std::string error;
  ASSERT_TRUE(store.setValue("Google", "TheKey", kKey, error)) << error;
  auto run = startRun();
  EXPECT_EQ(run->GoogleKey(), kKey);
  EXPECT_TRUE(run->KeyAcquired());

  dialogs.answerNext(std::nullopt);
  run->KeyButtonClick();
  EXPECT_TRUE(SecretBox::IsSealed(rawStored()));
  EXPECT_EQ(startRun()->GoogleKey(), kKey);
}

// A value sealed under another folder's master key cannot be opened here. The entry exists, so
// there is no prompt and the key reads as the placeholder.
TEST_F(AccessKeyTest, KeySealedUnderAnotherMasterKeyReadsUnassigned) {
  SettingsStore otherUser(root + "/other");
  std::string error;
  ASSERT_TRUE(otherUser.setSecret("Google", "TheKey", kKey, error)) << error;
  // Gives this store an entry and a sealed secret of its own before the other folder's sealed
  // value is copied in.
  ASSERT_TRUE(store.setSecret("Google", "Unrelated", "x", error)) << error;
  ASSERT_TRUE(store.setValue("Google", "TheKey", *otherUser.value("Google", "TheKey"), error));

  auto run = startRun();
  EXPECT_TRUE(run->KeyAcquired());
  EXPECT_EQ(run->GoogleKey(), "unassigned");
}

// A regular file standing where a folder is needed makes saving fail. The single error names the
// path and the system reason, and the typed key stays in memory.
TEST_F(AccessKeyTest, UncreatableSettingsFolderIsReportedAndKeyKept) {
  std::ofstream(root + "/file") << "a regular file";
  SettingsStore blocked(root + "/file/trawlix");
  AccessKey run(blocked, dialogs, hosts);
  dialogs.answerNext(kKey);
  run.StartupStep();

  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Key not found, creating key.."});
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].find(root + "/file/trawlix"), std::string::npos);
  EXPECT_NE(dialogs.errors[0].find("Not a directory"), std::string::npos);
  EXPECT_EQ(run.GoogleKey(), kKey);
  EXPECT_FALSE(blocked.entryExists());
}

// Dialogs whose warning box, like a real one, may re-activate the main window before it returns.
class ReactivatingDialogs : public test::FakeDialogs {
public:
  // When set, each message box calls OnActivated on this key before returning.
  AccessKey *key = nullptr;
  void showMessage(const std::string &text) override {
    FakeDialogs::showMessage(text);
    if (key) key->OnActivated();
  }
};

// The activation that comes from the warning's own closing is skipped once. Any other activation,
// or one after OnDeactivated, warns again.
TEST_F(AccessKeyTest, WarningIsNotCausedByItsOwnClosing) {
  dialogs.answerNext(std::nullopt);
  auto run = startRun();
  const auto warnings = [&] { return dialogs.messages.size(); };

  run->OnActivated();  // the user comes to the window
  EXPECT_EQ(warnings(), 1u);
  run->OnActivated();  // the warning closed and gave the window back
  EXPECT_EQ(warnings(), 1u);
  run->OnActivated();  // a later activation without leaving: still a new one
  EXPECT_EQ(warnings(), 2u);
  run->OnDeactivated();  // warning closed while the user had gone elsewhere
  run->OnActivated();
  EXPECT_EQ(warnings(), 3u);

  ReactivatingDialogs reactivating;
  AccessKey direct(store, reactivating, hosts);
  reactivating.key = &direct;
  direct.StartupStep();
  // The nested OnActivated inside the box is absorbed, and no skip is left over, so the next
  // activation warns.
  direct.OnActivated();  // re-activated inside the box: one warning, nothing left pending
  EXPECT_EQ(reactivating.messages.size(), 1u);
  direct.OnActivated();
  EXPECT_EQ(reactivating.messages.size(), 2u);
}

TEST_F(AccessKeyTest, KeyAccountPageFromHosts) {
  const struct {
    const char *accounts, *searchApi, *page;
  } cases[] = {
      {"accounts.example", "api.example:8080",
       "https://accounts.example/accounts/NewAccount?continue=http://api.example:8080/createkey"
       "&followup=http://api.example:8080/createkey"},
      {"http://127.0.0.1:47613/", "127.0.0.1:47613",
       "http://127.0.0.1:47613/accounts/NewAccount?continue=http://127.0.0.1:47613/createkey"
       "&followup=http://127.0.0.1:47613/createkey"},
  };
  for (const auto &c : cases) {
    ServiceHosts given;
    given.accounts = c.accounts;
    given.searchApi = c.searchApi;
    EXPECT_EQ(AccessKey::KeyAccountPage(given), c.page);
  }
}

// The explanation box is shown before browsing, and the page is built from the hosts as they are
// at click time; the continue host comes from ServiceHosts' default search host.
TEST_F(AccessKeyTest, GetKeyMenuItemExplainsThenBrowses) {
  AccessKey run(store, dialogs, hosts);
  // Hosts moved after the key was made: the page opened is on the hosts as they are now.
  hosts.accounts = "accounts.example";
  std::vector<std::string> opened;
  size_t messagesBeforeBrowse = 0;
  // Records the address and how many messages had been shown when browsing began.
  run.GetKeyMenuItemClick([&](const std::string &address) {
    messagesBeforeBrowse = dialogs.messages.size();
    opened.push_back(address);
    return true;
  });
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{
                "After clicking OK here you will be taken to a page\rat Google where you can get "
                "your Google License key.\rThe key will be emailed to you after which you can "
                "\renter it at program startup or by clicking the\rbutton which says License Key."});
  EXPECT_EQ(messagesBeforeBrowse, 1u);
  EXPECT_EQ(opened, std::vector<std::string>{
                        "https://accounts.example/accounts/NewAccount?continue=http://"
                        "127.0.0.1:47613/createkey&followup=http://127.0.0.1:47613/createkey"});
}

}  // namespace
}  // namespace trawlix
