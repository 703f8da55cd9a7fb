#pragma once

#include "platform/secrets/Keyring.h"
#include "platform/net/ServiceHosts.h"
#include "text/SettingText.h"

#include <optional>
#include <string>
#include <vector>

class QVariant;

namespace trawlix {

// The program's entry in the per-user settings store: an INI file in the user's configuration
// folder, readable by its owner only, with sections of named text values. Secrets are kept in the
// desktop's keyring where one answers, the file holding only SecretKeeper::kInKeyring in their
// place; where none does, they are stored protected by a SecretBox whose master key lives in the
// same folder (SecretKeeper chooses).
class SettingsStore {
public:
  static constexpr const char *kFileName = "trawlix.ini";
  // What a protected value that cannot be unprotected reads as.
  static constexpr const char *kUnreadableSecret = "unassigned";
  static constexpr const char *kDamagedSuffix = ".damaged";

  // $XDG_CONFIG_HOME/trawlix (usually ~/.config/trawlix).
  static std::string DefaultFolder();

  // fileName: another file of settings in the same folder, kept apart from the program's entry
  // (whose mere presence says that the user has been asked for the access key).
  explicit SettingsStore(std::string folder = DefaultFolder(), std::string fileName = kFileName);

  const std::string &folder() const { return folder_; }
  std::string filePath() const;

  // The entry exists when its file does.
  bool entryExists() const;
  // Creates the folder (0700) and an empty file (0600) when missing. On failure returns false with
  // a text naming the path and the reason.
  bool createEntry(std::string &error) const;

  // nullopt when the entry, the section or the name is missing.
  std::optional<std::string> value(const std::string &section, const std::string &name) const;
  // Writes one value, creating the entry when missing. On failure returns false with a text
  // naming the path and the reason. A file that does not read as settings (QSettings finds it
  // malformed, or it holds control bytes, bytes that are no UTF-8, or content without a key or
  // section) is never written: it is renamed aside (DamagedFileName) and the failure says so;
  // the next write starts anew.
  bool setValue(const std::string &section, const std::string &name, const std::string &text,
                std::string &error);
  // A typed setting: its stored text, trimmed, read as its type (SettingValue::FromText); its
  // fallback when missing or unusable.
  template <typename T>
  T read(const SettingValue<T> &setting) const {
    return setting.FromText(trimmedValue(setting.section, setting.name));
  }
  // Writes a typed setting so that read() gives value back. Errors as for setValue.
  template <typename T>
  bool write(const SettingValue<T> &setting, const T &value, std::string &error) {
    return setValue(setting.section, setting.name, setting.ToText(value), error);
  }

  // A list of texts, as a user writes it by hand: "Name=first, second" (an entry holding a comma
  // in double quotes). Empty when missing; a single text is a list of one; entries are trimmed and
  // empty ones dropped.
  std::vector<std::string> values(const std::string &section, const std::string &name) const;
  // Writes a list so that values() reads it back entry for entry. Errors as for setValue.
  bool setValues(const std::string &section, const std::string &name,
                 const std::vector<std::string> &texts, std::string &error);

  // A stored secret: from the keyring when the file says it is kept there, else a plain value
  // (as an earlier version stored it) unchanged, a protected one unprotected; kUnreadableSecret
  // when it cannot be read; nullopt when missing. A secret found in the file while a keyring
  // answers moves there (SecretKeeper::MoveToKeyring) and leaves the file. problem, when given,
  // gets what the user must be told about a secret that cannot be read (the keyring is gone).
  std::optional<std::string> secret(const std::string &section, const std::string &name,
                                    std::string *problem = nullptr) const;
  // Keeps the secret in the keyring where one answers, else stores it protected in the file.
  // Errors as for setValue; they never contain the secret. notice, when given, gets what the user
  // must know although the secret was stored (a damaged master key replaced).
  bool setSecret(const std::string &section, const std::string &name, const std::string &secret,
                 std::string &error, std::string *notice = nullptr);

  // The service hosts of section "Hosts" over the built-in defaults. Reads only.
  ServiceHosts readHosts() const;

  // For the start of a run, before anything reads the settings: a file that does not read as
  // settings is renamed aside (kDamagedSuffix) so the settings start over from their defaults,
  // and the master key is checked (SecretBox::CheckKey: a damaged one replaced, a refused one
  // left alone). Then, while a keyring answers, the sealed secrets of the file (and of the mail
  // settings beside the program's entry) move into it. Returns what the user must be told, one
  // text per file, empty when all is well. Checks on the first call only; later calls return the
  // same texts, so that whichever part of the start-up speaks to the user finds them.
  const std::vector<std::string> &CheckAtStart();

private:
  // value() without the blanks (any Unicode white space) around it.
  std::optional<std::string> trimmedValue(const std::string &section,
                                          const std::string &name) const;
  // setValue's work; const so that reading a secret can move it out of the file.
  bool writeValue(const std::string &section, const std::string &name, const std::string &text,
                  std::string &error) const;
  bool writeVariant(const std::string &section, const std::string &name, const QVariant &value,
                    std::string &error) const;
  // Moves every sealed value of the file into the keyring (a secret is what is sealed).
  void moveSealedToKeyring() const;

  std::string folder_;
  std::string fileName_;
  SecretBox box_;
  SecretKeeper keeper_;
  bool checked_ = false;
  std::vector<std::string> startNotices_;
};

}  // namespace trawlix
