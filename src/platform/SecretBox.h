#pragma once

// MakePrivateFolder, which the settings and the mail settings use beside the master key.
#include "platform/PrivateFiles.h"

#include <optional>
#include <string>

namespace trawlix {

// Protects secrets in the settings with a per-user random master key kept beside them in a file
// only its owner can read. A protected value is text, so it fits in the INI file, and carries a
// prefix that tells it from a plain value an earlier version may have stored.
class SecretBox {
public:
  static constexpr const char *kPrefix = "sealed:v1:";
  static constexpr const char *kKeyFileName = "master.key";

  // folder: where the master key lives (the settings folder).
  explicit SecretBox(std::string folder);

  // Protects plain. Creates the folder (0700) and the master key (0600) on first use; throws
  // std::runtime_error naming the file and the reason when the key cannot be created or read.
  // A damaged master key is renamed aside (kDamagedSuffix) and replaced by a new one, so storing
  // works again; notice, when given, then tells that the secrets stored before must be entered
  // again (they were protected with the lost key).
  std::string Seal(const std::string &plain, std::string *notice = nullptr) const;
  static constexpr const char *kDamagedSuffix = ".damaged";
  // A plain value comes back unchanged; a protected one decrypted; nullopt when it carries the
  // prefix but does not decrypt (another master key, damage, or no master key at all). Never
  // creates a master key.
  std::optional<std::string> Unseal(const std::string &stored) const;
  static bool IsSealed(const std::string &stored);

  std::string keyPath() const;

private:
  std::string folder_;
};

}  // namespace trawlix
