#include "platform/mail/MailSettings.h"

#include "text/AsciiCase.h"
#include "text/SettingText.h"
#include "text/TextLines.h"

#include "platform/secrets/Keyring.h"
#include "platform/secrets/SecretMemory.h"
#include "platform/files/TextFile.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace trawlix {

namespace {

constexpr const char *kConnection = "Connection";


std::string Trimmed(const std::string &text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A value is one line of the file; a line break inside it would start a new key.
// The values of an ini file by lower-cased section and key; the first of a repeated key counts,
// as with the common ini readers.
using IniValues = std::map<std::pair<std::string, std::string>, std::string>;

IniValues ParseIni(const std::vector<std::string> &lines) {
  IniValues values;
  std::string section;
  for (const std::string &raw : lines) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      section = AsciiLowered(Trimmed(line.substr(1, close == std::string::npos ? close : close - 1)));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    values.emplace(std::make_pair(section, AsciiLowered(Trimmed(line.substr(0, equals)))),
                   Trimmed(line.substr(equals + 1)));
  }
  return values;
}

std::optional<std::string> Lookup(const IniValues &values, const char *section, const char *key) {
  const auto found = values.find({AsciiLowered(section), AsciiLowered(key)});
  if (found == values.end()) return std::nullopt;
  return found->second;
}

// A typed setting as the file holds it.
template <typename T>
T Read(const IniValues &values, const SettingValue<T> &setting) {
  return setting.FromText(Lookup(values, setting.section, setting.name));
}

// A typed setting as the line the file holds it in.
template <typename T>
std::string Line(const SettingValue<T> &setting, const T &value) {
  return std::string(setting.name) + "=" + ToOneLine(setting.ToText(value));
}

}  // namespace

// The choice is read as MailSecurityFromName reads it: anything unknown means no protection.
template <>
struct SettingText<MailSecurity> {
  static std::optional<MailSecurity> Parse(std::string_view text) {
    return MailSecurityFromName(std::string(text));
  }
  static std::string Format(MailSecurity security) { return MailSecurityName(security); }
};

namespace {

// The four sections of the original layout, in the order they are written. The texts of a
// missing key are their fallbacks.
struct TextKey {
  SettingValue<std::string> setting;
  std::string MailSettings::*field;
};
const TextKey kTextKeys[] = {
    {{"MailToSection", "MailTo", MailIni::kMailToMissing}, &MailSettings::MailTo},
    {{"MyMailSection", "MyMailAddress", MailIni::kMyMailMissing}, &MailSettings::MyMailAddress},
    {{"SMPT Section", "MySMPTServer", MailIni::kServerMissing}, &MailSettings::MySMPTServer},
    {{"RecipientSection", "CarbonCopies", MailIni::kCarbonCopiesMissing},
     &MailSettings::CarbonCopies},
};

// The section after them, holding the connection.
const SettingValue<int> kPort{kConnection, "Port", 25,
                              [](const int &port) { return port > 0 && port < 65536; }};
const SettingValue<MailSecurity> kSecurity{kConnection, "Security", MailSecurity::None};
const SettingValue<std::string> kUser{kConnection, "User", ""};

}  // namespace

const char *MailSecurityName(MailSecurity security) {
  switch (security) {
  case MailSecurity::StartTls: return "STARTTLS";
  case MailSecurity::Tls: return "TLS";
  case MailSecurity::None: break;
  }
  return "None";
}

MailSecurity MailSecurityFromName(const std::string &name) {
  const std::string lowered = AsciiLowered(Trimmed(name));
  if (lowered == "starttls") return MailSecurity::StartTls;
  if (lowered == "tls") return MailSecurity::Tls;
  return MailSecurity::None;
}

MailIni::MailIni(std::string folder) : folder_(std::move(folder)) {}

std::string MailIni::path() const { return folder_ + "/" + kFileName; }

bool MailIni::exists() const {
  struct stat info {};
  return ::stat(path().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string MailIni::passwordEntry() const {
  return Keyring::EntryName(path(), kConnection, "Password");
}

void MailIni::MovePasswordToKeyring() const {
  // Without a keyring nothing moves, and the file is not even read.
  if (!exists() || !Keyring::Available()) return;
  try {
    std::vector<std::string> lines = ReadTextLines(path());
    // The line GetMailInfo reads the password from: the first Password key of [Connection].
    std::string section;
    for (std::string &line : lines) {
      const std::string trimmed = Trimmed(line);
      if (!trimmed.empty() && trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        section = AsciiLowered(
            Trimmed(trimmed.substr(1, close == std::string::npos ? close : close - 1)));
        continue;
      }
      const std::size_t equals = trimmed.find('=');
      if (section != AsciiLowered(kConnection) || equals == std::string::npos ||
          AsciiLowered(Trimmed(trimmed.substr(0, equals))) != "password")
        continue;
      std::string stored = Trimmed(trimmed.substr(equals + 1));
      const std::optional<std::string> moved =
          SecretKeeper(folder_).MoveToKeyring(passwordEntry(), stored);
      WipeString(stored);
      if (!moved) return;
      WipeString(line);
      line = "Password=" + *moved;
      WriteTextLines(path(), lines);
      ::chmod(path().c_str(), 0600);  // as SaveMailInfo leaves it
      break;
    }
    for (std::string &line : lines) WipeString(line);
  } catch (const FileError &) {
    // Unreadable or unwritable now: the password stays where it is, and GetMailInfo or
    // SaveMailInfo tells what is wrong with the file.
  }
}

MailSettings MailIni::GetMailInfo(std::string *problem) const {
  MovePasswordToKeyring();
  const IniValues values = exists() ? ParseIni(ReadTextLines(path())) : IniValues();
  MailSettings settings;
  for (const TextKey &text : kTextKeys) settings.*text.field = Read(values, text.setting);
  settings.Port = Read(values, kPort);
  settings.Security = Read(values, kSecurity);
  settings.User = Read(values, kUser);
  const std::string stored = Lookup(values, kConnection, "Password").value_or("");
  std::string why;
  settings.Password = SecretKeeper(folder_).Open(passwordEntry(), stored, why).value_or("");
  if (problem && !why.empty()) *problem = why;
  return settings;
}

void MailIni::SaveMailInfo(const MailSettings &settings) const {
  std::string kept;
  if (settings.Password.empty()) {
    // An emptied password must not come back from the keyring.
    std::string ignored;
    if (Keyring::Available()) Keyring::Remove(passwordEntry(), ignored);
  } else {
    try {
      kept = SecretKeeper(folder_).Keep(passwordEntry(), settings.Password);
    } catch (const std::runtime_error &e) {
      throw FileError(e.what());
    }
  }
  std::vector<std::string> lines;
  for (const TextKey &text : kTextKeys) {
    lines.push_back(std::string("[") + text.setting.section + "]");
    lines.push_back(Line(text.setting, settings.*text.field));
  }
  lines.push_back(std::string("[") + kConnection + "]");
  lines.push_back(Line(kPort, settings.Port));
  lines.push_back(Line(kSecurity, settings.Security));
  lines.push_back(Line(kUser, settings.User));
  lines.push_back("Password=" + kept);

  std::string reason;
  if (!MakePrivateFolder(folder_, reason))
    throw FileError("Cannot create the settings folder " + folder_ + ": " + reason);
  const std::string file = path();
  WriteTextLines(file, lines);
  // The file names the server, the account and the sealed password or where it is kept: the
  // owner's alone.
  if (::chmod(file.c_str(), 0600) != 0)
    throw FileError("Cannot protect the settings file " + file + ": " + std::strerror(errno));
}

}  // namespace trawlix
