/*
 * Holds the set of access keys read from a key file, one per line, where blank lines and '#' lines
 * are not keys. KeyStore loads the file on construction and afterwards stats it at most once per
 * second, rereading it only when its modification time, size or inode changed. accepts() looks
 * keys up under a shared lock between checks and takes the exclusive lock only to recheck. The
 * free functions make new random keys and append, list or remove them in the same file, always
 * with mode 0600.
 */
#include "searchd/KeyStore.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace trawlix::searchd {

namespace {

// Between two checks, accepts() only reads the loaded set, under a shared lock.
constexpr auto kRecheckInterval = std::chrono::seconds(1);
constexpr std::size_t kMaxKeyBytes = 256;

// Strips spaces, tabs and carriage returns at both ends, so CRLF files give the same keys; an
// all-blank line becomes empty.
std::string trim(const std::string &line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// Empty lines, lines starting with '#' and lines over 256 bytes are never keys, whether loading,
// listing or revoking.
bool isKeyLine(const std::string &line) {
  return !line.empty() && line[0] != '#' && line.size() <= kMaxKeyBytes;
}

// Modification time and size in one number: changes whenever the file is edited or replaced.
long long stampOf(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  // Nanosecond mtime XOR size shifted 40 bits XOR inode number; a missing file gives -1. The inode
  // means a file swapped in by rename usually yields a new stamp even when its time and size
  // match.
  return (static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec) ^
         (static_cast<long long>(info.st_size) << 40) ^ static_cast<long long>(info.st_ino);
}

bool writeAll(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Interrupted writes are retried; a zero-byte write counts as failure so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Always returns false so callers can return it directly; errno must still hold the failed call's
// code here.
bool fail(std::string &error, const std::string &what) {
  error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

KeyStore::KeyStore(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  std::string error;
  // A key file open to group or others is narrowed to 0600 before loading; if that fails,
  // construction throws.
  if (!ProtectKeyFile(path_, error)) throw std::runtime_error(error);
  std::unique_lock lock(mutex_);
  reloadIfChanged();
}

void KeyStore::reloadIfChanged() {
  const std::int64_t now = nowNs();
  // A loadedStamp_ of -1 (nothing loaded, or no file) forces a stat on every call.
  if (loadedStamp_ != -1 && now < nextCheck_.load()) return;
  nextCheck_ = now + std::chrono::nanoseconds(kRecheckInterval).count();
  const long long stamp = stampOf(path_);
  // An unchanged stamp keeps the set; a vanished file changes the stamp to -1 and the unopened
  // stream leaves the set empty.
  if (stamp == loadedStamp_) return;
  loadedStamp_ = stamp;
  keys_.clear();
  std::ifstream in(path_);
  std::string line;
  // Past kMaxKeys keys the remaining lines are ignored.
  while (std::getline(in, line) && keys_.size() < kMaxKeys) {
    line = trim(line);
    if (isKeyLine(line)) keys_.insert(line);
  }
}

bool KeyStore::accepts(const std::string &key) {
  if (anyKey_) return key.size() <= kMaxKeyBytes;
  // With no key file path, any nonempty key up to the limit other than "unassigned" passes.
  if (key.empty() || key == "unassigned" || key.size() > kMaxKeyBytes) return false;
  if (path_.empty()) return true;
  // Past the interval the exclusive lock is taken; callers queued behind the one that reloaded
  // find nextCheck_ advanced and skip the stat.
  if (nowNs() < nextCheck_.load()) {
    std::shared_lock lock(mutex_);
    return keys_.contains(key);
  }
  std::unique_lock lock(mutex_);
  reloadIfChanged();
  return keys_.contains(key);
}

std::optional<std::string> NewKey(std::string &error) {
  std::array<unsigned char, 24> random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    const ssize_t n = ::getrandom(random.data() + filled, random.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(error, "no random numbers");
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(n);
  }
  // 24 bytes in URL-safe base64: 32 characters.
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string key;
  for (std::size_t i = 0; i < random.size(); i += 3) {
    // Three bytes give 24 bits, cut into four 6-bit indices from the top: 8 groups of 3 bytes make
    // 32 characters, with no padding.
    const unsigned v = (random[i] << 16) | (random[i + 1] << 8) | random[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) key.push_back(alphabet[(v >> shift) & 63]);
  }
  return key;
}

bool ProtectKeyFile(const std::string &path, std::string &error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;  // no keys yet: nothing to protect
    return fail(error, "cannot read the key file " + path);
  }
  // Only the group and other permission bits matter; the owner's are left as they are.
  if ((info.st_mode & 077) == 0) return true;
  if (::chmod(path.c_str(), 0600) != 0)
    return fail(error, "the key file " + path + " is readable by others and cannot be protected");
  return true;
}

bool AddKey(const std::string &path, const std::string &key, std::string &error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(error, "cannot open the key file " + path);
  // The mode given to open applies only on creation, so an existing wider file is narrowed here.
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return fail(error, "cannot protect the key file " + path);
  }
  // A last line without its line break must not run into the new key: a line break first
  // costs at most an empty line.
  struct stat info {};
  std::string line = key + "\n";
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    char last = '\n';
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader >= 0) {
      // Example: the file ends in "abc" with no line break; the last byte read is 'c', so
      // "\nKEY\n" is appended.
      if (::pread(reader, &last, 1, info.st_size - 1) == 1 && last != '\n') line = "\n" + line;
      ::close(reader);
    }
  }
  const bool written = writeAll(fd, line) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written) return fail(error, "cannot write the key file " + path);
  return true;
}

std::optional<std::vector<std::string>> ListKeys(const std::string &path, std::string &error) {
  std::ifstream in(path);
  if (!in) {
    fail(error, "cannot read the key file " + path);
    return std::nullopt;
  }
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(in, line))
    if (const std::string key = trim(line); isKeyLine(key)) keys.push_back(key);
  return keys;
}

bool RevokeKey(const std::string &path, const std::string &key, std::string &error) {
  std::ifstream in(path);
  if (!in) return fail(error, "cannot read the key file " + path);
  std::string kept, line;
  bool found = false;
  while (std::getline(in, line)) {
    // Every line equal to the key after trimming is dropped; the other lines are kept as read,
    // each ended with '\n'.
    if (trim(line) == key && isKeyLine(key)) {
      found = true;
      continue;
    }
    kept += line + "\n";
  }
  if (!found) {
    error = "no such key in " + path;
    return false;
  }
  // The rest is written to path + ".new" and renamed over the key file, so the file seen at path
  // is the old one or the whole new one.
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(error, "cannot write " + temporary);
  const bool written = writeAll(fd, kept) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // errno is kept across unlink so the message names the failed write, close or rename.
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return fail(error, "cannot write the key file " + path);
  }
  return true;
}

}  // namespace trawlix::searchd
