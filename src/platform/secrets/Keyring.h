#pragma once

#include "platform/secrets/SecretBox.h"

#include <optional>
#include <string>

namespace trawlix {

// The desktop's Secret Service (GNOME Keyring, KWallet) reached through QtKeychain. Every call
// waits a bounded time: a session without a bus, without a service or with one that does not
// answer costs a moment, never a hang, and the caller keeps the secret sealed in the settings.
class Keyring {
public:
  // The service name the entries are filed under in the keyring.
  static constexpr const char *kService = "Trawlix";
  // How long the bus may take to say whether a Secret Service is there.
  static constexpr int kProbeMs = 1000;
  // How long one read, write or removal may take; a service that lets one run out is not asked
  // again in this run, so a stuck keyring costs this once.
  static constexpr int kJobMs = 5000;

  enum class Found { Yes, No, Failed };

  // Whether a Secret Service owns its name on the session bus now. False at once when there is
  // no session bus (DBUS_SESSION_BUS_ADDRESS unset or empty), or after a call ran out of time.
  static bool Available();
  // secret := the entry's text when Yes; error says why when Failed.
  static Found Read(const std::string &entry, std::string &secret, std::string &error);
  // Writes the entry, then reads it back: true only when the keyring returns the same text.
  static bool Write(const std::string &entry, const std::string &secret, std::string &error);
  // A missing entry counts as removed.
  static bool Remove(const std::string &entry, std::string &error);

  // The name a secret of a settings file is kept under: the file's path with the section and
  // the name, so two settings folders (another profile, a test's) never share an entry.
  static std::string EntryName(const std::string &filePath, const std::string &section,
                               const std::string &name);
};

// Where the secrets of the settings files are kept: in the desktop's keyring where one answers,
// with the file holding kInKeyring in their place; else sealed in the file by a SecretBox, as
// where no keyring runs. Secrets found sealed (or in the clear, as an early version kept them)
// while a keyring answers move into it.
class SecretKeeper {
public:
  // What a settings file holds in place of a secret kept in the keyring.
  static constexpr const char *kInKeyring = "keyring:v1";

  // folder: the settings folder, where the master key of the sealed secrets lives.
  explicit SecretKeeper(std::string folder);

  // The secret behind stored, the file's text for it: read from the keyring for kInKeyring,
  // unsealed for a sealed one, as it is for a plain one. nullopt when it cannot be read; problem
  // then says why and what to do, for the user (never holding the secret), or stays empty for a
  // sealed value that does not unseal (another or a lost master key).
  std::optional<std::string> Open(const std::string &entry, const std::string &stored,
                                  std::string &problem) const;
  // Puts secret where it is to be kept and returns what the file is to hold for it: kInKeyring
  // once the keyring holds it (read back and compared), else the sealed secret. Throws
  // std::runtime_error as SecretBox::Seal does; notice as for Seal.
  std::string Keep(const std::string &entry, const std::string &secret,
                   std::string *notice = nullptr) const;
  // For a stored text that is not yet in the keyring while a keyring answers: puts the secret
  // there (read back and compared) and returns kInKeyring for the file to hold instead. nullopt
  // when nothing is to move or the move failed: the file keeps what it has, nothing is lost.
  std::optional<std::string> MoveToKeyring(const std::string &entry,
                                           const std::string &stored) const;

  // What the user is told about a secret kept in the keyring that cannot be read now.
  static std::string UnreachableMessage(const std::string &entry, const std::string &reason);
  static std::string MissingEntryMessage(const std::string &entry);

private:
  SecretBox box_;
};

}  // namespace trawlix
