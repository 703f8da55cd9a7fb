#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trawlix::searchd {

// A page the user visited, as the program sends it: its address, its title and the text it
// showed.
struct VisitedPage {
  std::string url;
  std::string title;
  std::string text;
};

// Bounds of one indexing run.
struct IndexLimits {
  std::size_t maxFileBytes = 16u * 1024u * 1024u;  // of a file, only this much is read
  std::size_t maxFiles = static_cast<std::size_t>(-1);  // files looked at, then the run stops
  std::size_t snippetTextBytes = 1024u * 1024u;  // text kept per document for snippets
  // Changes per commit: the first batch is small and committed within a second, later ones
  // double up to batchDocuments (or 5 s), so searches find documents early and the index grows.
  std::size_t firstBatchDocuments = 64;
  std::size_t batchDocuments = 1000;
  bool lowPriority = false;           // run the work at the lowest CPU priority
};

// What a run did.
struct IndexStats {
  std::size_t indexed = 0;    // documents added or replaced
  std::size_t unchanged = 0;  // files already in the index as they are
  std::size_t skipped = 0;    // sources that could not be read or parsed
  std::size_t removed = 0;    // documents of files that are gone
  std::size_t seen = 0;       // files looked at
  std::size_t total = 0;      // files found to look at (known once the folders are listed)
  std::size_t failed = 0;     // sources named to run() that could not be indexed at all
};

// Adds HTML and text files under folders, single files, and http:// or file:// addresses to a
// Xapian index; one writer at a time per index. A changed source replaces its document; an
// unchanged file is left alone; a file that cannot be read or parsed, or that holds binary
// bytes, is reported and skipped. The folders are listed first and their files indexed the most
// useful first (HTML and README files before change logs). Changes are committed in batches,
// so readers see the index grow while a run goes on. A document leaves the index only when its
// file is known to be gone, not when its folder could not be read this time.
class Indexer {
public:
  struct Callbacks {
    // Called after each file; the current source's name. May be empty.
    std::function<void(const IndexStats &, const std::string &)> progress;
    // A source that was skipped and why.
    std::function<void(const std::string &, const std::string &)> skipped;
    // After each commit, so that readers in this process reopen the index.
    std::function<void()> committed;
  };

  // Opens (creating when missing) the index at dbPath. Throws Xapian::Error, e.g.
  // Xapian::DatabaseLockError while another process writes to it.
  Indexer(const std::string &dbPath, IndexLimits limits);
  ~Indexer();
  Indexer(const Indexer &) = delete;
  Indexer &operator=(const Indexer &) = delete;

  // Indexes the sources in order and commits. Stops early, committing what it did, once cancel
  // becomes true. Runs on a thread with a large stack (HTML parsing recurses as deep as the
  // markup nests), so it may be called from any thread.
  IndexStats run(const std::vector<std::string> &sources, const Callbacks &callbacks,
                 const std::atomic<bool> *cancel = nullptr);

  // Visited pages, indexed like any other document but kept apart: they can all be removed at
  // once. These may be called between run()'s sources (from its progress callback) or outside a
  // run, on one thread at a time; the changes count towards the next commit.
  //
  // Adds or replaces the document of a visited page. A document the index holds of the file or
  // fetched page at that address is left as it is (it was read from the source itself, and a
  // visit must not take it out of the index when the visits are cleared): false then.
  bool addVisited(const VisitedPage &page);
  // Removes every visited page; how many there were.
  std::size_t removeVisited();
  // Commits what has changed, at once.
  void commit();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Creates an empty index at dbPath when none is there, with its folders (0700).
void EnsureIndex(const std::string &dbPath);

}  // namespace trawlix::searchd
