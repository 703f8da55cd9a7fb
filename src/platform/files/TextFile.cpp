#include "platform/files/TextFile.h"

#include "platform/files/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include <QFile>
#include <QString>


namespace trawlix {

QByteArray ReadFileBytes(const std::string &path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw FileError("Cannot open file \"" + path + "\". " + file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw FileError("Cannot read file \"" + path + "\". " + file.errorString().toStdString());
  return bytes;
}

std::vector<std::string> ReadTextLines(const std::string &path) {
  return SplitTextLines(ReadFileBytes(path).toStdString());
}

void WriteTextLines(const std::string &path, const std::vector<std::string> &lines) {
  std::string bytes;
  std::size_t size = 0;
  for (const std::string &line : lines) size += line.size() + 2;
  bytes.reserve(size);
  for (const std::string &line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  WriteFileAtomically(path, bytes);
}

namespace {

// Temporary files are "<name>.trawlix-tmp.<6 random letters>" beside the target, held under an
// exclusive lock while written: a name no user picks, and a lock that tells an abandoned one
// (its writer was killed before the rename) from one another writer is filling right now.
constexpr std::string_view kTempMark = ".trawlix-tmp.";

std::string osReason(int err) { return std::strerror(err); }

// Removes temporary files of ours for target that no writer holds any more.
void removeStaleTemporaries(const std::string &folder, const std::string &name) {
  DIR *dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = name + std::string(kTempMark);
  while (const dirent *entry = ::readdir(dir)) {
    const std::string_view found(entry->d_name);
    if (found.size() != prefix.size() + 6 || found.substr(0, prefix.size()) != prefix) continue;
    const std::string path = folder + "/" + std::string(found);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

void WriteFileAtomically(const std::string &path, const std::string &bytes) {
  // Through a link, the file it names is the one replaced.
  std::string target = path;
  struct stat info {};
  const bool existed = ::lstat(path.c_str(), &info) == 0;
  if (existed && S_ISLNK(info.st_mode)) {
    if (char *real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const bool hasMode = ::stat(target.c_str(), &info) == 0;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, std::max<std::size_t>(slash, 1));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  removeStaleTemporaries(folder, name);
  // In the program's own folders a file is the user's alone, whatever mode it had; elsewhere (a
  // place the user saved to) it gets the usual mode of a new file, or keeps the one it had.
  const bool keepPrivate = IsInPrivateFolder(target);

  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + std::string(kTempMark);
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int i = 0; i < 6; ++i) temp.push_back(kLetters[random() % 62]);
    // 0666 less the umask, as for any new file; an existing file's mode is kept below.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepPrivate ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw FileError("Cannot create file \"" + path + "\". " + osReason(errno));
  ::flock(fd, LOCK_EX);
  int err = 0;
  if (keepPrivate)
    ::fchmod(fd, hasMode ? (info.st_mode & 0700) | 0600 : 0600);
  else if (hasMode)
    ::fchmod(fd, info.st_mode & 07777);
  for (std::size_t written = 0; written < bytes.size() && err == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else written += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  ::close(fd);
  if (err != 0) {
    ::unlink(temp.c_str());
    throw FileError("Cannot write file \"" + path + "\". " + osReason(err));
  }
}

}  // namespace trawlix
