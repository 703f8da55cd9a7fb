#include "platform/settings/SettingsStore.h"

#include "platform/mail/MailSettings.h"
#include "platform/secrets/SecretMemory.h"

#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {

namespace {

QString settingsKey(const std::string &section, const std::string &name) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(name);
}

// Whether the file reads as settings; QSettings would rewrite a damaged one from what little it
// understood of it. It also takes random bytes for settings as often as not (a run of them with
// an '=' reads as a key), so more is asked: what it writes is UTF-8 text with every control
// character escaped, so a NUL or another control byte, or bytes that are no UTF-8, are damage;
// so is a file with content that yields neither a key nor a section.
bool readsAsSettings(const std::string &path) {
  QFile file(QString::fromStdString(path));
  // One that cannot be read is no damage: writing reports why it cannot be used.
  if (!file.open(QIODevice::ReadOnly)) return true;
  const QByteArray bytes = file.readAll();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) return false;

  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  const QStringList keys = settings.allKeys();
  if (settings.status() == QSettings::FormatError) return false;
  if (!keys.isEmpty()) return true;
  // No key: only blank lines, comments and section headers make settings.
  for (const QString &line : text.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    const bool header = trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
    if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char(';')) && !header) return false;
  }
  return true;
}

}  // namespace

std::string SettingsStore::DefaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
         "/trawlix";
}

SettingsStore::SettingsStore(std::string folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName)), box_(folder_), keeper_(folder_) {}

std::string SettingsStore::filePath() const { return folder_ + "/" + fileName_; }

bool SettingsStore::entryExists() const {
  struct stat info {};
  return ::stat(filePath().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SettingsStore::createEntry(std::string &error) const {
  if (entryExists()) return true;
  std::string reason;
  if (!MakePrivateFolder(folder_, reason)) {
    error = "Cannot create the settings folder " + folder_ + ": " + reason;
    return false;
  }
  const std::string path = filePath();
  // Created with 0600 from the start, so the file is never readable by others.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "Cannot create the settings file " + path + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

std::optional<std::string> SettingsStore::value(const std::string &section,
                                                const std::string &name) const {
  if (!entryExists()) return std::nullopt;
  QSettings settings(QString::fromStdString(filePath()), QSettings::IniFormat);
  const QString key = settingsKey(section, name);
  if (!settings.contains(key)) return std::nullopt;
  const QVariant stored = settings.value(key);
  // A hand-written value with unquoted commas reads as a list; it was meant as one text.
  if (stored.typeId() == QMetaType::QStringList)
    return stored.toStringList().join(QLatin1Char(',')).toStdString();
  return stored.toString().toStdString();
}

std::optional<std::string> SettingsStore::trimmedValue(const std::string &section,
                                                       const std::string &name) const {
  const std::optional<std::string> stored = value(section, name);
  if (!stored) return std::nullopt;
  return QString::fromStdString(*stored).trimmed().toStdString();
}

bool SettingsStore::setValue(const std::string &section, const std::string &name,
                             const std::string &text, std::string &error) {
  return writeValue(section, name, text, error);
}

std::vector<std::string> SettingsStore::values(const std::string &section,
                                              const std::string &name) const {
  std::vector<std::string> list;
  if (!entryExists()) return list;
  QSettings settings(QString::fromStdString(filePath()), QSettings::IniFormat);
  // One entry reads as a text, several as a list.
  for (const QString &entry : settings.value(settingsKey(section, name)).toStringList()) {
    const QString trimmed = entry.trimmed();
    if (!trimmed.isEmpty()) list.push_back(trimmed.toStdString());
  }
  return list;
}

bool SettingsStore::setValues(const std::string &section, const std::string &name,
                              const std::vector<std::string> &texts, std::string &error) {
  QStringList list;
  for (const std::string &text : texts) list << QString::fromStdString(text);
  // QSettings writes a list of one as a plain text and an empty list as an invalid value; both
  // read back as values() promises.
  return writeVariant(section, name, list, error);
}

bool SettingsStore::writeValue(const std::string &section, const std::string &name,
                               const std::string &text, std::string &error) const {
  return writeVariant(section, name, QString::fromStdString(text), error);
}

bool SettingsStore::writeVariant(const std::string &section, const std::string &name,
                                 const QVariant &value, std::string &error) const {
  if (!createEntry(error)) return false;
  const std::string path = filePath();
  // QSettings only says "access error"; opening the file ourselves gets the OS's reason.
  {
    QFile probe(QString::fromStdString(path));
    if (!probe.open(QIODevice::ReadWrite)) {
      error = "Cannot write the settings file " + path + ": " + probe.errorString().toStdString();
      return false;
    }
  }
  if (!readsAsSettings(path)) {
    const std::string aside = DamagedFileName(path);
    error = "The settings file " + path + " is damaged, so nothing was stored. ";
    error += ::rename(path.c_str(), aside.c_str()) == 0
                 ? "It was set aside as " + aside + "; store the setting again to start a new one."
                 : "It cannot be set aside (" + std::string(std::strerror(errno)) +
                       "); repair or remove it.";
    return false;
  }
  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  settings.setValue(settingsKey(section, name), value);
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    error = "Cannot write the settings file " + path + ": the file could not be written";
    return false;
  }
  // The file is replaced on every write; make sure the new one is still the owner's alone.
  if (::chmod(path.c_str(), 0600) != 0) {
    error = "Cannot protect the settings file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

const std::vector<std::string> &SettingsStore::CheckAtStart() {
  if (checked_) return startNotices_;
  checked_ = true;
  const std::string path = filePath();
  if (entryExists() && !readsAsSettings(path)) {
    const std::string aside = DamagedFileName(path);
    startNotices_.push_back(
        ::rename(path.c_str(), aside.c_str()) == 0
            ? "The settings file " + path + " is damaged. It was set aside as " + aside +
                  ", and the settings are back to their defaults."
            : "The settings file " + path + " is damaged and cannot be set aside (" +
                  std::strerror(errno) +
                  "). Until it is repaired or removed, settings may read wrong and none can be "
                  "stored.");
  }
  if (std::string key = box_.CheckKey(); !key.empty()) startNotices_.push_back(std::move(key));
  moveSealedToKeyring();
  // The mail password is the other secret kept beside the program's entry.
  if (fileName_ == kFileName) MailIni(folder_).MovePasswordToKeyring();
  return startNotices_;
}

std::optional<std::string> SettingsStore::secret(const std::string &section,
                                                 const std::string &name,
                                                 std::string *problem) const {
  std::optional<std::string> stored = value(section, name);
  if (!stored) return std::nullopt;
  const std::string entry = Keyring::EntryName(filePath(), section, name);
  if (std::optional<std::string> moved = keeper_.MoveToKeyring(entry, *stored)) {
    // In the keyring and read back: only now does the file give up its copy. Should that write
    // fail, the file still holds the secret and the move is tried again on the next read.
    std::string ignored;
    if (writeValue(section, name, *moved, ignored)) {
      WipeString(*stored);
      stored = std::move(moved);
    }
  }
  std::string why;
  std::optional<std::string> plain = keeper_.Open(entry, *stored, why);
  WipeString(*stored);
  if (problem && !why.empty()) *problem = why;
  return plain ? std::move(*plain) : std::string(kUnreadableSecret);
}

bool SettingsStore::setSecret(const std::string &section, const std::string &name,
                              const std::string &secret, std::string &error,
                              std::string *notice) {
  std::string kept;
  try {
    kept = keeper_.Keep(Keyring::EntryName(filePath(), section, name), secret, notice);
  } catch (const std::runtime_error &failure) {
    error = failure.what();
    return false;
  }
  return writeValue(section, name, kept, error);
}

void SettingsStore::moveSealedToKeyring() const {
  if (!entryExists() || !Keyring::Available()) return;
  std::vector<std::pair<std::string, std::string>> sealed;
  {
    QSettings settings(QString::fromStdString(filePath()), QSettings::IniFormat);
    for (const QString &key : settings.allKeys()) {
      if (!SecretBox::IsSealed(settings.value(key).toString().toStdString())) continue;
      // The program keeps every secret in a section; a key outside one is none of its own.
      const qsizetype slash = key.indexOf(QLatin1Char('/'));
      if (slash > 0)
        sealed.emplace_back(key.left(slash).toStdString(), key.mid(slash + 1).toStdString());
    }
  }
  // Reading moves each one; a secret that does not unseal stays where it is.
  for (const auto &[section, name] : sealed)
    if (std::optional<std::string> plain = secret(section, name)) WipeString(*plain);
}

ServiceHosts SettingsStore::readHosts() const {
  ServiceHosts hosts;
  const struct {
    const char *name;
    std::string ServiceHosts::*field;
  } keys[] = {
      {"SearchApi", &ServiceHosts::searchApi}, {"Help", &ServiceHosts::help},
      {"Suggest", &ServiceHosts::suggest},     {"Sets", &ServiceHosts::sets},
      {"Accounts", &ServiceHosts::accounts},   {"ProviderSite", &ServiceHosts::providerSite},
  };
  // A host left empty keeps the default; so does one written with unquoted commas, which the
  // file holds as a list of texts, never as a host.
  const auto usable = [](const std::string &host) {
    return !host.empty() && host.find(',') == std::string::npos;
  };
  for (const auto &key : keys)
    hosts.*key.field = read(SettingValue<std::string>{"Hosts", key.name, hosts.*key.field, usable});
  return hosts;
}

}  // namespace trawlix
