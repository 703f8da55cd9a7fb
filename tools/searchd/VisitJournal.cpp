#include "searchd/VisitJournal.h"

#include "platform/wire/VisitedPagesWire.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace trawlix::searchd {

namespace {

// A record: the payload's length and a CRC-32 of that length and the payload (4 bytes each,
// little-endian), then the payload: a kind byte and, for a page, its body as the program sends
// it ("URL\nTITLE\nTEXT").
constexpr std::size_t kHeaderBytes = 8;
constexpr char kPageRecord = 'P';
constexpr char kClearRecord = 'C';
constexpr std::size_t kMaxPayloadBytes = kMaxVisitedBodyBytes + 1;

void putLe32(unsigned char *out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t getLe32(const unsigned char *in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
}

std::uint32_t checksum(const unsigned char *length, const char *payload, std::size_t bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, length, 4);
  crc = crc32_z(crc, reinterpret_cast<const Bytef *>(payload), bytes);
  return static_cast<std::uint32_t>(crc);
}

JournalWrite failureOf(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? JournalWrite::NoRoom
                                                              : JournalWrite::Failed;
}

}  // namespace

VisitJournal::VisitJournal(const std::string &path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0)
    throw std::runtime_error("cannot open the journal " + path + ": " + std::strerror(errno));
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error(error == EWOULDBLOCK
                                 ? "the journal " + path + " is in use by another service"
                                 : "cannot lock the journal " + path + ": " +
                                       std::strerror(error));
  }
  // Pages of the user's reading: for the user's eyes only, whatever the umask said.
  ::fchmod(fd_, 0600);
  // The file's name must outlive a crash as well as its contents.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

VisitJournal::~VisitJournal() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<VisitJournal::Entry> VisitJournal::replay() {
  std::vector<Entry> entries;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return entries;
  std::string data(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t read = 0;
  while (read < data.size()) {
    const ssize_t n = ::pread(fd_, data.data() + read, data.size() - read, static_cast<off_t>(read));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    read += static_cast<std::size_t>(n);
  }
  data.resize(read);

  std::size_t at = 0;
  while (data.size() - at >= kHeaderBytes) {
    const auto *header = reinterpret_cast<const unsigned char *>(data.data() + at);
    const std::size_t length = getLe32(header);
    if (length == 0 || length > kMaxPayloadBytes || data.size() - at - kHeaderBytes < length)
      break;
    const char *payload = data.data() + at + kHeaderBytes;
    if (checksum(header, payload, length) != getLe32(header + 4)) break;
    Entry entry;
    if (payload[0] == kPageRecord) {
      VisitedPage page;
      if (!ParseVisitedPageBody(std::string_view(payload + 1, length - 1), page.url, page.title,
                                page.text))
        break;
      entry.page = std::move(page);
    } else if (payload[0] != kClearRecord || length != 1) {
      break;
    }
    entries.push_back(std::move(entry));
    at += kHeaderBytes + length;
  }
  size_ = at;
  dropped_ = data.size() - at;
  // What follows the last whole record is cut off, so that new records follow whole ones.
  if (dropped_ > 0 && (::ftruncate(fd_, static_cast<off_t>(at)) != 0 || ::fdatasync(fd_) != 0))
    std::fprintf(stderr, "trawlix-searchd: cannot cut the torn end off the journal %s: %s\n",
                 path_.c_str(), std::strerror(errno));
  return entries;
}

std::size_t VisitJournal::RecordBytes(const VisitedPage &page) {
  return kHeaderBytes + 1 + page.url.size() + page.title.size() + page.text.size() + 2;
}

JournalWrite VisitJournal::appendPage(const VisitedPage &page) {
  return append(kPageRecord, VisitedPageBody(page.url, page.title, page.text));
}

JournalWrite VisitJournal::appendClear() { return append(kClearRecord, {}); }

JournalWrite VisitJournal::append(char kind, const std::string &payload) {
  std::string record(kHeaderBytes, '\0');
  record.reserve(kHeaderBytes + 1 + payload.size());
  record.push_back(kind);
  record.append(payload);
  auto *header = reinterpret_cast<unsigned char *>(record.data());
  const std::size_t length = record.size() - kHeaderBytes;
  putLe32(header, static_cast<std::uint32_t>(length));
  putLe32(header + 4, checksum(header, record.data() + kHeaderBytes, length));

  // Written where the whole records end, so that the remains of a write that failed half-way
  // are overwritten (or cut off at the next start), never followed.
  int error = 0;
  for (std::size_t written = 0; written < record.size();) {
    const ssize_t n = ::pwrite(fd_, record.data() + written, record.size() - written,
                               static_cast<off_t>(size_ + written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fdatasync(fd_) != 0) error = errno;
  if (error != 0) {
    // Not taken: the part written must not come back at the next start as a page that was
    // refused (a failed sync may have left it whole).
    if (::ftruncate(fd_, static_cast<off_t>(size_)) == 0) ::fdatasync(fd_);
    return failureOf(error);
  }
  size_ += record.size();
  return JournalWrite::Written;
}

bool VisitJournal::truncate() {
  if (size_ == 0) return true;
  if (::ftruncate(fd_, 0) != 0) {
    std::fprintf(stderr, "trawlix-searchd: cannot empty the journal %s: %s\n", path_.c_str(),
                 std::strerror(errno));
    return false;
  }
  // Emptied in any case now: new records start at the beginning, whether or not the emptying
  // reached the disk yet (the next record's sync takes it there).
  size_ = 0;
  if (::fdatasync(fd_) != 0) {
    std::fprintf(stderr, "trawlix-searchd: cannot sync the emptied journal %s: %s\n",
                 path_.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

std::string JournalPathFor(const std::string &dbPath) {
  std::string path = dbPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + ".visits";
}

}  // namespace trawlix::searchd
