#include "platform/secrets/SecretBox.h"

#include "platform/files/PrivateFiles.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {

namespace {

// Key bytes on the stack, wiped however the scope is left.
struct MasterKey {
  unsigned char bytes[crypto_secretbox_KEYBYTES];
  MasterKey() = default;
  MasterKey(const MasterKey &) = delete;
  MasterKey &operator=(const MasterKey &) = delete;
  ~MasterKey() { sodium_memzero(bytes, sizeof bytes); }
};

void initSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("Cannot initialise the protection library");
}

std::string osFailure(const char *what, const std::string &path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

enum class KeyRead { Ok, Missing, Damaged, Refused, Failed };

// Why a key file that opened is not to be used, or empty when it is a file of this user's that
// only this user can read. The same rule as for the search service's secret: whoever else can
// read the key can open every secret, and whoever else can write it chooses it.
std::string refusalOf(const struct stat &info) {
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (info.st_uid != ::geteuid()) return "it belongs to another user";
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("other users may read or change it (mode ") + mode + ")";
  }
  return {};
}

// Reads the key file, which must be this user's own private file holding exactly one key. A
// symbolic link is never followed: it could lead to another user's file. On anything but Ok and
// Missing, error says why.
KeyRead readKey(const std::string &path, MasterKey &key, std::string &error) {
  // O_NONBLOCK: a FIFO put in its place must not hang the program; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // No folder, or a file where the folder should be: no key, and making one says why not.
    if (errno == ENOENT || errno == ENOTDIR) return KeyRead::Missing;
    if (errno == ELOOP) {
      error = SecretBox::RefusedKeyMessage(path, "it is a symbolic link");
      return KeyRead::Refused;
    }
    error = osFailure("Cannot read the master key file", path, errno);
    return KeyRead::Failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = osFailure("Cannot read the master key file", path, errno);
    ::close(fd);
    return KeyRead::Failed;
  }
  if (const std::string refusal = refusalOf(info); !refusal.empty()) {
    ::close(fd);
    error = SecretBox::RefusedKeyMessage(path, refusal);
    return KeyRead::Refused;
  }
  unsigned char buffer[crypto_secretbox_KEYBYTES + 1];
  size_t got = 0;
  while (got < sizeof buffer) {
    ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = osFailure("Cannot read the master key file", path, errno);
      ::close(fd);
      sodium_memzero(buffer, sizeof buffer);
      return KeyRead::Failed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bool whole = got == crypto_secretbox_KEYBYTES;
  if (whole) std::memcpy(key.bytes, buffer, sizeof key.bytes);
  sodium_memzero(buffer, sizeof buffer);
  if (!whole) {
    error = "The master key file " + path + " is damaged";
    return KeyRead::Damaged;
  }
  return KeyRead::Ok;
}

// Writes a fresh key. O_EXCL with mode 0600 means the file is never readable by others, not
// even for a moment, and a key another process has just written is never overwritten.
// Returns false (without error) when the file appeared meanwhile.
bool createKey(const std::string &path, MasterKey &key) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error(osFailure("Cannot create the master key file", path, errno));
  }
  randombytes_buf(key.bytes, sizeof key.bytes);
  size_t written = 0;
  int err = 0;
  while (written < sizeof key.bytes) {
    ssize_t n = ::write(fd, key.bytes + written, sizeof key.bytes - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    // A short key file would make every later seal fail; leave none behind.
    ::unlink(path.c_str());
    throw std::runtime_error(osFailure("Cannot write the master key file", path, err));
  }
  return true;
}

// The key to seal with: the one in the file, else a new one. Nothing sealed with a damaged key
// can be opened any more, so it is set aside for whoever wants to look (notice then says so) and
// replaced, so that storing works again. Throws when there is no key to be had.
void obtainKey(const std::string &folder, const std::string &path, MasterKey &key,
               std::string *notice) {
  std::string error;
  KeyRead state = readKey(path, key, error);
  std::string aside;
  const std::string damage = error;
  if (state == KeyRead::Damaged) {
    aside = DamagedFileName(path);
    if (::rename(path.c_str(), aside.c_str()) != 0)
      throw std::runtime_error(damage + " and cannot be set aside: " + std::strerror(errno));
    state = KeyRead::Missing;
  }
  if (state == KeyRead::Missing) {
    try {
      std::string reason;
      if (!MakePrivateFolder(folder, reason))
        throw std::runtime_error("Cannot create the settings folder " + folder + ": " + reason);
      if (!createKey(path, key)) state = readKey(path, key, error);  // lost a race: use theirs
      else state = KeyRead::Ok;
    } catch (const std::runtime_error &failure) {
      if (aside.empty()) throw;
      throw std::runtime_error(damage + ". It was set aside as " + aside +
                               ", but no new one can be made: " + failure.what());
    }
  }
  if (state != KeyRead::Ok) throw std::runtime_error(error);
  if (notice && !aside.empty())
    *notice = damage + ". It was set aside as " + aside +
              " and a new one was made; secrets stored before (such as passwords and keys) must "
              "be entered again.";
}

}  // namespace

std::string DamagedFileName(const std::string &path) {
  const auto taken = [](const std::string &name) {
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
  };
  std::string name = path + SecretBox::kDamagedSuffix;
  for (int n = 2; taken(name); ++n)
    name = path + SecretBox::kDamagedSuffix + "-" + std::to_string(n);
  return name;
}

std::string SecretBox::RefusedKeyMessage(const std::string &path, const std::string &reason) {
  return "The master key file " + path + " is not used: " + reason +
         ". Until it is a file of yours that only you can read, secrets kept with the settings "
         "(such as passwords and keys) can be neither read nor stored. Removing it lets a new "
         "one be made; the secrets must then be entered again.";
}

SecretBox::SecretBox(std::string folder) : folder_(std::move(folder)) {}

std::string SecretBox::keyPath() const { return folder_ + "/" + kKeyFileName; }

bool SecretBox::IsSealed(const std::string &stored) {
  return stored.compare(0, std::strlen(kPrefix), kPrefix) == 0;
}

std::string SecretBox::CheckKey() const {
  initSodium();
  const std::string path = keyPath();
  MasterKey key;
  std::string error;
  switch (readKey(path, key, error)) {
    case KeyRead::Ok:
    case KeyRead::Missing:
      return {};
    case KeyRead::Refused:
      return error;
    case KeyRead::Failed:
      return error + ". Secrets kept with the settings (such as passwords and keys) can be "
                     "neither read nor stored until it can be read.";
    case KeyRead::Damaged:
      break;
  }
  std::string notice;
  try {
    obtainKey(folder_, path, key, &notice);
  } catch (const std::runtime_error &failure) {
    return failure.what();  // the next store tries again
  }
  return notice;
}

std::string SecretBox::Seal(const std::string &plain, std::string *notice) const {
  initSodium();
  MasterKey key;
  obtainKey(folder_, keyPath(), key, notice);

  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto *nonce = reinterpret_cast<unsigned char *>(box.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char *>(plain.data()), plain.size(), nonce,
                        key.bytes);

  std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), nonce, box.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return kPrefix + text;
}

std::optional<std::string> SecretBox::Unseal(const std::string &stored) const {
  if (!IsSealed(stored)) return stored;
  initSodium();
  const std::string text = stored.substr(std::strlen(kPrefix));
  std::string box(text.size(), '\0');  // base64 never decodes to more bytes than it has
  size_t boxSize = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char *>(box.data()), box.size(), text.data(),
                        text.size(), nullptr, &boxSize, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  if (boxSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;

  MasterKey key;
  std::string error;
  if (readKey(keyPath(), key, error) != KeyRead::Ok) return std::nullopt;  // damaged: unreadable

  const auto *nonce = reinterpret_cast<const unsigned char *>(box.data());
  const size_t cipherSize = boxSize - crypto_secretbox_NONCEBYTES;
  std::string plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES, cipherSize, nonce,
                                 key.bytes) != 0)
    return std::nullopt;
  return plain;
}

}  // namespace trawlix
