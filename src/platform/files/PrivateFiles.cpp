#include "platform/files/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace trawlix {

namespace {

// Deeper trees than any the program makes are not walked further (each level holds a descriptor).
constexpr int kMaxDepth = 64;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

// Takes group and other access from the entry that fd holds open, when it is the user's.
bool tighten(int fd, const struct stat &info) {
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) return false;
  const mode_t owner = S_ISDIR(info.st_mode) ? 0700 : 0600;
  return ::fchmod(fd, (info.st_mode & 07700) | owner) == 0;
}

// Walks the folder that dir holds open; dir is closed on return.
int tightenFolder(int dir, const Identity &leaveAlone, int depth) {
  int changed = 0;
  DIR *stream = ::fdopendir(dir);
  if (stream == nullptr) {
    ::close(dir);
    return 0;
  }
  std::vector<std::string> folders;
  while (const dirent *entry = ::readdir(stream)) {
    const char *name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      folders.emplace_back(name);
    } else if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
      // Opened without following a link that may have taken the file's place meanwhile, and
      // without blocking, then changed through the descriptor.
      const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat opened {};
      if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && tighten(fd, opened)) ++changed;
      ::close(fd);
    }
  }
  for (const std::string &name : folders) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
        (leaveAlone.known && info.st_dev == leaveAlone.device && info.st_ino == leaveAlone.inode)) {
      ::close(fd);
      continue;
    }
    if (tighten(fd, info)) ++changed;
    if (depth < kMaxDepth)
      changed += tightenFolder(fd, leaveAlone, depth + 1);
    else
      ::close(fd);
  }
  ::closedir(stream);
  return changed;
}

struct PrivateFolder {
  std::filesystem::path lexical;
  std::filesystem::path canonical;
};

std::mutex foldersMutex;
std::vector<PrivateFolder> privateFolders;

bool inside(const std::filesystem::path &path, const std::filesystem::path &folder) {
  if (folder.empty() || path.empty()) return false;
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty last element of a folder with a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

bool MakePrivateFolder(const std::string &path, std::string &reason) {
  if (path.empty()) {
    reason = std::strerror(ENOENT);
    return false;
  }
  // Walk the components so every folder we create gets 0700, not just the last one. Existing
  // ones are looked at first: mkdir on a folder we may not write reports that, not "exists".
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (!part.empty() && part.back() != '/') {
      struct stat info {};
      if (::stat(part.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
          reason = std::strerror(ENOTDIR);
          return false;
        }
      } else if (::mkdir(part.c_str(), 0700) == 0) {
        // The umask may only take bits away, but one that takes the owner's leaves a folder
        // the program cannot use.
        ::chmod(part.c_str(), 0700);
      } else if (errno != EEXIST) {
        reason = std::strerror(errno);
        return false;
      }
    }
    if (end == std::string::npos) return true;
  }
}

int TightenPrivateTree(const std::string &root, const std::string &leaveAlone) {
  Identity excluded;
  struct stat info {};
  if (!leaveAlone.empty() && ::stat(leaveAlone.c_str(), &info) == 0)
    excluded = {info.st_dev, info.st_ino, true};
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
      (excluded.known && info.st_dev == excluded.device && info.st_ino == excluded.inode)) {
    ::close(fd);
    return 0;
  }
  const int changed = tighten(fd, info) ? 1 : 0;
  return changed + tightenFolder(fd, excluded, 1);
}

void KeepFilesPrivateIn(const std::string &folder) {
  if (folder.empty()) return;
  std::error_code error;
  PrivateFolder entry{std::filesystem::path(folder).lexically_normal(),
                      std::filesystem::weakly_canonical(folder, error)};
  if (error) entry.canonical.clear();
  std::lock_guard lock(foldersMutex);
  privateFolders.push_back(std::move(entry));
}

bool IsInPrivateFolder(const std::string &path) {
  const std::filesystem::path lexical = std::filesystem::path(path).lexically_normal();
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (error) canonical.clear();
  std::lock_guard lock(foldersMutex);
  for (const PrivateFolder &folder : privateFolders)
    if (inside(lexical.parent_path(), folder.lexical) ||
        inside(canonical.parent_path(), folder.canonical))
      return true;
  return false;
}

void ForgetPrivateFolders() {
  std::lock_guard lock(foldersMutex);
  privateFolders.clear();
}

}  // namespace trawlix
