#pragma once

#include "platform/desktop/Dialogs.h"
#include "platform/net/ServiceHosts.h"
#include "platform/secrets/SecretMemory.h"
#include "platform/settings/SettingsStore.h"

#include <functional>
#include <string>

namespace trawlix {

// The user's access key for the search service: read from the settings at start-up, asked for
// when no entry exists, stored protected, and the warning shown while none was found. The key is
// never shown: input boxes are masked and no message carries it.
class AccessKey {
public:
  static constexpr const char *kUnassigned = "unassigned";
  static constexpr const char *kSection = "Google";
  static constexpr const char *kName = "TheKey";

  static constexpr const char *kCreatingEntryMessage = "Key not found, creating key..";
  static constexpr const char *kEntryMissingMessage = "Error in Opening Created Key";
  static constexpr const char *kStartupCaption = "Google Key";
  static constexpr const char *kStartupPrompt = "Enter your Google Key here: ";
  static constexpr const char *kActivationWarning =
      "Google Key not aquired.\rGet Key from Google via Help menu item\r\r"
      "Then use License Key button to enter key";
  static constexpr const char *kKeyButtonCaption = "Enter Google Key";
  static constexpr const char *kKeyButtonPromptStart =
      "Here you can enter your Google Key for access\rto their automated services. Go to ";
  static constexpr const char *kKeyButtonPromptEnd =
      "\r and register and they will email you your key.\r\r"
      "If you have your key, enter it here and press 'Okay'";
  static constexpr const char *kGetKeyMessage =
      "After clicking OK here you will be taken to a page\rat Google where you can get your "
      "Google License key.\rThe key will be emailed to you after which you can \renter it at "
      "program startup or by clicking the\rbutton which says License Key.";

  // hosts: the program's hosts, kept by the caller for the key's life; read at each use, so
  // the prompt and the key page follow hosts moved since.
  AccessKey(SettingsStore &store, Dialogs &dialogs, const ServiceHosts &hosts);

  // The key sent with every search request.
  const std::string &GoogleKey() const { return googleKey_; }
  // Whether the settings entry was found at start-up; fixed from then on.
  bool KeyAcquired() const { return keyAcquired_; }

  // Entry exists: key := the stored key, or "unassigned" when none is stored or it cannot be read
  // (problem, when given, then says why: the keyring it is kept in is gone); true. Otherwise
  // false, key untouched. Never creates the entry.
  bool GetGoogleKey(std::string &key, std::string *problem = nullptr) const;
  // Stores key protected, creating the entry first when missing. Failures are shown through
  // Dialogs::showError; the key in memory is not affected.
  void RegisterKey(const std::string &key);

  // Run once while the main window is being created: tells what the settings' check at start
  // found (SettingsStore::CheckAtStart, all in one box), then reads the key, or asks for it.
  void StartupStep();
  // The main window tells each change of its active state. The warning is shown on an
  // activation while no key was found at start-up, except the activation that closing the
  // warning itself causes.
  void OnActivated();
  void OnDeactivated();

  // "License Key": asks for the key (OK: the text entered, Cancel: the current key) and stores it.
  // The prompt names the key provider's site of the hosts.
  void KeyButtonClick();
  // "Get Google Licence Key": explains, then opens the hosts' KeyAccountPage with browse.
  void GetKeyMenuItemClick(const std::function<bool(const std::string &)> &browse);
  // The longest first line a key file may have; a key is a few dozen characters.
  static constexpr std::size_t kMaxKeyFileLine = 4096;
  // The first line of a key file (without its CR LF or LF), read without ever reading further, so
  // a device or a huge file costs nothing. Throws FileError when the file cannot be read or its
  // first line is longer than kMaxKeyFileLine.
  static GuardedSecret ReadKeyFile(const std::string &path);

  // The provider's page where a key can be obtained, on the given hosts.
  static std::string KeyAccountPage(const ServiceHosts &hosts);
  // The "License Key" prompt, which names the provider's site of the given hosts.
  static std::string KeyButtonPrompt(const ServiceHosts &hosts);

private:
  enum class Warning { Idle, Showing, AwaitingOwnActivation };

  SettingsStore &store_;
  Dialogs &dialogs_;
  const ServiceHosts &hosts_;
  std::string googleKey_ = kUnassigned;
  bool keyAcquired_ = false;
  Warning warning_ = Warning::Idle;
  bool activatedWhileShowing_ = false;
};

}  // namespace trawlix
