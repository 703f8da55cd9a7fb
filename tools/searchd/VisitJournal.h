#pragma once

#include "searchd/Indexer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trawlix::searchd {

// How a change reached (or failed to reach) the disk.
enum class JournalWrite {
  Written,  // on the disk, synced
  NoRoom,   // the disk or the user's quota is full, or the file may grow no further
  Failed,   // any other failure
};

// The visited pages and removals the service has accepted but not yet committed to the index,
// kept in a file beside the index so that a crash, a kill or a full disk costs none of them: a
// change is answered as taken only once it is synced here, and the journal is emptied once
// everything in it is committed. Each record carries its length and a checksum, so that one
// torn by a kill in the middle of writing it is told apart and dropped, with whatever follows it.
// Not thread-safe: its owner serializes the calls.
class VisitJournal {
public:
  // One change read back: a page, or (none) the removal of every visited page.
  struct Entry {
    std::optional<VisitedPage> page;
  };

  // Opens the journal at path (created readable by its owner only) and takes it for this
  // process: another service on the same index must not write to it meanwhile. Throws
  // std::runtime_error when it cannot be opened or another process holds it.
  explicit VisitJournal(const std::string &path);
  ~VisitJournal();
  VisitJournal(const VisitJournal &) = delete;
  VisitJournal &operator=(const VisitJournal &) = delete;

  // The changes the file holds, in order, up to the first record that is torn or damaged; that
  // one and everything after it are cut off the file (and counted in droppedBytes()).
  std::vector<Entry> replay();
  std::size_t droppedBytes() const { return dropped_; }

  JournalWrite appendPage(const VisitedPage &page);
  JournalWrite appendClear();
  // Empties the file, once everything in it is in the index; false when that failed (the
  // changes are then applied again at the next start, which does no harm).
  bool truncate();

  std::size_t bytes() const { return size_; }
  const std::string &path() const { return path_; }

  // The size on disk of a page's record.
  static std::size_t RecordBytes(const VisitedPage &page);

private:
  JournalWrite append(char kind, const std::string &payload);

  std::string path_;
  int fd_ = -1;
  std::size_t size_ = 0;  // the part of the file that holds whole records
  std::size_t dropped_ = 0;
};

// Where the journal of the index at dbPath lives: beside its folder, not in it, since a
// compacted index replaces the whole folder.
std::string JournalPathFor(const std::string &dbPath);

}  // namespace trawlix::searchd
