#pragma once

#include <string>

namespace trawlix {

// How the connection to the mail server is protected.
enum class MailSecurity { None, StartTls, Tls };

// The text each security choice is stored and shown as ("None", "STARTTLS", "TLS").
const char *MailSecurityName(MailSecurity security);
// The choice a stored text names, ignoring case; None for anything else.
MailSecurity MailSecurityFromName(const std::string &name);

// The mail server, the sender and the recipients the mail window starts with, kept for the whole
// run and in "mail.ini" between runs. The password is held in the clear only in memory; it is kept
// in the desktop's keyring where one answers, else sealed in the file (SecretKeeper).
struct MailSettings {
  std::string MailTo;
  std::string MyMailAddress;
  std::string MySMPTServer;
  std::string CarbonCopies;
  int Port = 25;
  MailSecurity Security = MailSecurity::None;
  std::string User;
  std::string Password;
};

// The settings file "mail.ini" in the program's configuration folder. The texts of a missing key
// are stored like any value, so they show in the window and are written back on the next save.
class MailIni {
public:
  static constexpr const char *kFileName = "mail.ini";
  static constexpr const char *kMailToMissing = "getting mail to failed";
  static constexpr const char *kMyMailMissing = "getting my to failed";
  static constexpr const char *kServerMissing = "getting smpt failed";
  static constexpr const char *kCarbonCopiesMissing = "getting recipient failed";

  // folder: the configuration folder, which also holds the master key that seals the password.
  explicit MailIni(std::string folder);

  std::string path() const;
  bool exists() const;

  // The values of the file, with the texts above for missing keys; the settings of a missing file
  // are all defaults. A password that cannot be read (another master key, a keyring that is
  // gone) reads as empty; problem, when given, then gets what the user must be told, if anything.
  // A password found in the file while a keyring answers moves there (MovePasswordToKeyring).
  // Throws FileError when the file exists but cannot be read.
  MailSettings GetMailInfo(std::string *problem = nullptr) const;
  // Writes every section in a fixed order, creating the file (owner-only) when missing; the
  // password goes to the keyring where one answers, else it is sealed. Throws FileError; its
  // text never holds the password.
  void SaveMailInfo(const MailSettings &settings) const;
  // While a keyring answers, a password the file holds (sealed, or in the clear as an early
  // version kept it) moves there: written, read back, and only then replaced in the file by
  // SecretKeeper::kInKeyring. Anything that fails leaves the file as it was.
  void MovePasswordToKeyring() const;
  // The keyring entry of the password.
  std::string passwordEntry() const;

private:
  std::string folder_;
};

}  // namespace trawlix
