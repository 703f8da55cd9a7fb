#include "platform/SecretBox.h"

#include "platform/PrivateFiles.h"

#include <sodium.h>

#include <cerrno>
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

enum class KeyRead { Ok, Missing, Damaged, Failed };

// Reads the key file, which must hold exactly one key. On Failed, error says why.
KeyRead readKey(const std::string &path, MasterKey &key, std::string &error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return KeyRead::Missing;
    error = osFailure("Cannot read the master key file", path, errno);
    return KeyRead::Failed;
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

}  // namespace

SecretBox::SecretBox(std::string folder) : folder_(std::move(folder)) {}

std::string SecretBox::keyPath() const { return folder_ + "/" + kKeyFileName; }

bool SecretBox::IsSealed(const std::string &stored) {
  return stored.compare(0, std::strlen(kPrefix), kPrefix) == 0;
}

std::string SecretBox::Seal(const std::string &plain, std::string *notice) const {
  initSodium();
  const std::string path = keyPath();
  MasterKey key;
  std::string error;
  KeyRead state = readKey(path, key, error);
  if (state == KeyRead::Damaged) {
    // Nothing sealed with it can be opened any more; keep it for whoever wants to look, and
    // start over so that storing works again.
    const std::string aside = path + kDamagedSuffix;
    if (::rename(path.c_str(), aside.c_str()) != 0)
      throw std::runtime_error(error + " and cannot be set aside: " + std::strerror(errno));
    if (notice)
      *notice = error + ". It was set aside as " + aside +
                " and a new one was made; secrets stored before (such as passwords and keys) "
                "must be entered again.";
    state = KeyRead::Missing;
  }
  if (state == KeyRead::Missing) {
    std::string reason;
    if (!MakePrivateFolder(folder_, reason))
      throw std::runtime_error("Cannot create the settings folder " + folder_ + ": " + reason);
    if (!createKey(path, key)) state = readKey(path, key, error);  // lost a race: use theirs
    else state = KeyRead::Ok;
  }
  if (state != KeyRead::Ok) throw std::runtime_error(error);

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
