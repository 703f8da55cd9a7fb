#pragma once

// MakePrivateFolder, which the settings and the mail settings use beside the master key.
#include "platform/files/PrivateFiles.h"

#include <optional>
#include <string>

namespace trawlix {

// Protects secrets in the settings with a per-user random master key kept beside them in a file
// only its owner can read. A protected value is text, so it fits in the INI file, and carries a
// prefix that tells it from a plain value an earlier version may have stored.
//
// The key file is used only when it is a regular file of this user's (not a symbolic link) with
// no access for group or others; any other is refused, never read, replaced or written through.
class SecretBox {
public:
  static constexpr const char *kPrefix = "sealed:v1:";
  static constexpr const char *kKeyFileName = "master.key";
  static constexpr const char *kDamagedSuffix = ".damaged";

  // folder: where the master key lives (the settings folder).
  explicit SecretBox(std::string folder);

  // Protects plain. Creates the folder (0700) and the master key (0600) on first use; throws
  // std::runtime_error naming the file and the reason when the key cannot be created or read,
  // or is refused (RefusedKeyMessage). A damaged master key is renamed aside (kDamagedSuffix) and
  // replaced by a new one, so storing works again; notice, when given, then tells that the
  // secrets stored before must be entered again (they were protected with the lost key).
  std::string Seal(const std::string &plain, std::string *notice = nullptr) const;
  // A plain value comes back unchanged; a protected one decrypted; nullopt when it carries the
  // prefix but does not decrypt (another master key, damage, a refused key or no master key at
  // all). Never creates a master key.
  std::optional<std::string> Unseal(const std::string &stored) const;
  static bool IsSealed(const std::string &stored);

  // For the start of a run, before any secret is read: a damaged master key is set aside and
  // replaced as Seal does; one that is refused or cannot be read is left as it is. Returns what
  // the user must be told, empty when the key is sound or there is none yet (none is created).
  std::string CheckKey() const;

  std::string keyPath() const;

  // What the user is told about a key file that is not used, and why (reason: "it is a symbolic
  // link", ...).
  static std::string RefusedKeyMessage(const std::string &path, const std::string &reason);

private:
  std::string folder_;
};

// A free name beside path for a damaged file kept for the user: path + ".damaged", or when that
// is taken ".damaged-2", ".damaged-3" and so on, so an earlier damaged copy is never lost.
std::string DamagedFileName(const std::string &path);

}  // namespace trawlix
