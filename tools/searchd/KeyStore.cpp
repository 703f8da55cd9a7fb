#include "searchd/KeyStore.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace trawlix::searchd {

namespace {

constexpr auto kRecheckInterval = std::chrono::seconds(1);
constexpr std::size_t kMaxKeyBytes = 256;

std::string trim(const std::string &line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// Modification time and size in one number: changes whenever the file is edited or replaced.
long long stampOf(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return (static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec) ^
         (static_cast<long long>(info.st_size) << 40) ^ static_cast<long long>(info.st_ino);
}

bool writeAll(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

KeyStore::KeyStore(std::string path) : path_(std::move(path)) {
  std::lock_guard lock(mutex_);
  reloadIfChanged();
}

void KeyStore::reloadIfChanged() {
  if (path_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (loadedStamp_ != -1 && now - lastCheck_ < kRecheckInterval) return;
  lastCheck_ = now;
  const long long stamp = stampOf(path_);
  if (stamp == loadedStamp_) return;
  loadedStamp_ = stamp;
  keys_.clear();
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line) && keys_.size() < kMaxKeys) {
    line = trim(line);
    if (!line.empty() && line[0] != '#' && line.size() <= kMaxKeyBytes) keys_.insert(line);
  }
}

bool KeyStore::accepts(const std::string &key) {
  if (key.empty() || key == "unassigned" || key.size() > kMaxKeyBytes) return false;
  if (path_.empty()) return true;
  std::lock_guard lock(mutex_);
  reloadIfChanged();
  return keys_.contains(key);
}

std::optional<std::string> KeyStore::issue(std::string &error) {
  std::array<unsigned char, 24> random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    const ssize_t n = ::getrandom(random.data() + filled, random.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("no random numbers: ") + std::strerror(errno);
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(n);
  }
  // 24 bytes in URL-safe base64: 32 characters that survive any form field or address.
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string key;
  for (std::size_t i = 0; i < random.size(); i += 3) {
    const unsigned v = (random[i] << 16) | (random[i + 1] << 8) | random[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) key.push_back(alphabet[(v >> shift) & 63]);
  }
  if (path_.empty()) return key;

  std::lock_guard lock(mutex_);
  loadedStamp_ = -1;  // read it again now, not up to a second late
  reloadIfChanged();
  if (keys_.size() >= kMaxKeys) {
    error = "the key file is full";
    return std::nullopt;
  }
  const int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open the key file: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  // Keys are secrets: whoever made the file, from now on only its owner reads it.
  if (::fchmod(fd, 0600) != 0) {
    error = "cannot protect the key file: " + std::string(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
  }
  // A last line without its line break must not run into the new key.
  std::string line = key + "\n";
  struct stat info {};
  char last = '\n';
  if (::fstat(fd, &info) == 0 && info.st_size > 0 &&
      ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
    line.insert(line.begin(), '\n');
  const bool written = writeAll(fd, line) && ::fsync(fd) == 0;
  const int closed = ::close(fd);
  if (!written || closed != 0) {
    error = "cannot write the key file: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  keys_.insert(key);
  loadedStamp_ = stampOf(path_);
  return key;
}

}  // namespace trawlix::searchd
