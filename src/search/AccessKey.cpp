#include "search/AccessKey.h"

#include "platform/files/TextFile.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trawlix {

AccessKey::AccessKey(SettingsStore &store, Dialogs &dialogs, const ServiceHosts &hosts)
    : store_(store), dialogs_(dialogs), hosts_(hosts) {}

bool AccessKey::GetGoogleKey(std::string &key, std::string *problem) const {
  if (!store_.entryExists()) return false;
  key = store_.secret(kSection, kName, problem).value_or(kUnassigned);
  return true;
}

void AccessKey::RegisterKey(const std::string &key) {
  std::string error;
  if (!store_.entryExists()) {
    dialogs_.showMessage(kCreatingEntryMessage);
    if (!store_.createEntry(error)) {
      dialogs_.showError(error);
      return;
    }
    if (!store_.entryExists()) {
      dialogs_.showMessage(kEntryMissingMessage);
      return;
    }
  }
  std::string notice;
  if (!store_.setSecret(kSection, kName, key, error, &notice)) dialogs_.showError(error);
  else if (!notice.empty()) dialogs_.showMessage(notice);
}

void AccessKey::StartupStep() {
  // A damaged settings file or master key was set aside, or the key refused: the user hears it
  // before the key prompt that a settings file set aside brings, and before the key reads
  // "unassigned" for no reason the user could see.
  std::string told;
  for (const std::string &notice : store_.CheckAtStart())
    told += (told.empty() ? "" : "\r\r") + notice;
  if (!told.empty()) dialogs_.showError(told);
  std::string problem;
  if (GetGoogleKey(googleKey_, &problem)) {
    // Kept in a keyring that is gone: the key reads "unassigned", and the user hears why.
    if (!problem.empty()) dialogs_.showError(problem);
    keyAcquired_ = true;
    return;
  }
  std::string entered = googleKey_;
  if (dialogs_.inputBox(kStartupCaption, kStartupPrompt, entered, true)) {
    googleKey_ = entered;
    RegisterKey(googleKey_);
  }
  keyAcquired_ = false;
}

void AccessKey::OnActivated() {
  switch (warning_) {
    case Warning::Showing:
      // The window came back while the warning was closing, before showMessage returned.
      activatedWhileShowing_ = true;
      return;
    case Warning::AwaitingOwnActivation:
      warning_ = Warning::Idle;
      return;
    case Warning::Idle:
      break;
  }
  if (keyAcquired_) return;
  warning_ = Warning::Showing;
  activatedWhileShowing_ = false;
  dialogs_.showMessage(kActivationWarning);
  warning_ = activatedWhileShowing_ ? Warning::Idle : Warning::AwaitingOwnActivation;
}

void AccessKey::OnDeactivated() {
  // Leaving the window after the warning closed means the next activation is the user's own.
  if (warning_ == Warning::AwaitingOwnActivation) warning_ = Warning::Idle;
}

std::string AccessKey::KeyButtonPrompt(const ServiceHosts &hosts) {
  return kKeyButtonPromptStart + hosts.providerSite + kKeyButtonPromptEnd;
}

void AccessKey::KeyButtonClick() {
  std::string text = googleKey_;
  dialogs_.inputBox(kKeyButtonCaption, KeyButtonPrompt(hosts_), text, true);  // Cancel keeps text
  googleKey_ = text;
  RegisterKey(googleKey_);
}

void AccessKey::GetKeyMenuItemClick(const std::function<bool(const std::string &)> &browse) {
  dialogs_.showMessage(kGetKeyMessage);
  browse(KeyAccountPage(hosts_));
}

GuardedSecret AccessKey::ReadKeyFile(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw FileError(path + ": " + std::strerror(errno));
  // One byte more than allowed tells a line that is too long from one that fits exactly.
  std::array<char, kMaxKeyFileLine + 2> line{};
  std::size_t length = 0;
  bool ended = false;
  for (int c; length < line.size() - 1 && (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      ended = true;
      break;
    }
    line[length++] = static_cast<char>(c);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  const auto wipe = [&line] { sodium_memzero(line.data(), line.size()); };
  if (failed) {
    wipe();
    throw FileError(path + ": cannot be read");
  }
  if (!ended && length > kMaxKeyFileLine) {
    wipe();
    throw FileError(path + ": the first line is longer than " + std::to_string(kMaxKeyFileLine) +
                    " bytes, so it is no key");
  }
  if (length > 0 && line[length - 1] == '\r') --length;
  GuardedSecret key(std::string_view(line.data(), length));
  wipe();
  return key;
}

std::string AccessKey::KeyAccountPage(const ServiceHosts &hosts) {
  const std::string inner = HostBase(hosts.searchApi, "http") + "/createkey";
  return HostBase(hosts.accounts, "https") + "/accounts/NewAccount?continue=" + inner +
         "&followup=" + inner;
}

}  // namespace trawlix
