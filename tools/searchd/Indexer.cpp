#include "searchd/Indexer.h"

#include "searchd/HtmlText.h"
#include "searchd/IndexLayout.h"
#include "searchd/Sources.h"
#include "searchd/Text.h"
#include "text/PercentEncoding.h"

#include <xapian.h>

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <exception>
#include <optional>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>

namespace trawlix::searchd {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kCommitInterval = std::chrono::seconds(5);
constexpr std::size_t kCompactAfterDocuments = 500;
// HTML parsing recurses once per nesting level; a hostile page nests millions deep.
constexpr std::size_t kWorkStackBytes = 512u * 1024u * 1024u;

std::string fileUrl(const fs::path &path) {
  return "file://" + PercentEncode(path.string(), PercentKept::kPath);
}

// "pkg/copyright" for /usr/share/doc/pkg/copyright.gz: a file's own name says little alone.
std::string titleFromPath(const fs::path &path) {
  std::string name = path.filename().string();
  if (name.size() > 3 && name.ends_with(".gz")) name.resize(name.size() - 3);
  const std::string parent = path.parent_path().filename().string();
  return CleanUtf8(parent.empty() ? name : parent + "/" + name);
}

std::string signatureOf(const struct stat &info) {
  return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
         std::to_string(info.st_size);
}

// Runs work on a thread with a stack of kWorkStackBytes (reserved, not touched until used) and
// hands back its exception, if any.
void runWithLargeStack(const std::function<void()> &work) {
  struct Job {
    const std::function<void()> *work;
    std::exception_ptr failure;
  } job{&work, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWorkStackBytes);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void *data) -> void * {
        auto *j = static_cast<Job *>(data);
        try {
          (*j->work)();
        } catch (...) {
          j->failure = std::current_exception();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    work();  // no thread to be had: the ordinary stack still serves ordinary pages
    return;
  }
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace

namespace {

// One file the run will look at, with its place in the order.
struct Pending {
  fs::path path;
  int rank;  // lower first
};

// HTML pages and READMEs say most about a package; change logs and news least.
int usefulness(const fs::path &path) {
  std::string name = Lower(path.filename().string());
  if (KindOfName(name) == ContentKind::Html) return 0;
  if (name.starts_with("readme")) return 1;
  if (name.starts_with("changelog") || name.starts_with("news") || name.starts_with("changes"))
    return 3;
  return 2;
}

}  // namespace

struct Indexer::Impl {
  std::string dbPath;
  Xapian::WritableDatabase db;
  IndexLimits limits;
  Xapian::Stem stem{kStemLanguage};
  Xapian::TermGenerator generator;
  // The callbacks of the run under way; none outside a run.
  static inline const Callbacks kNoCallbacks{};
  const Callbacks *callbacks = &kNoCallbacks;
  const std::atomic<bool> *cancel = nullptr;
  IndexStats stats;
  std::size_t pending = 0;
  std::size_t batch = 0;
  bool committedOnce = false;
  Clock::time_point lastCommit = Clock::now();

  Impl(const std::string &where, IndexLimits l) : dbPath(where), db(open(where)), limits(l) {
    generator.set_stemmer(stem);
    batch = std::max<std::size_t>(1, limits.firstBatchDocuments);
  }

  // The index, emptied first when it was written in another layout.
  static Xapian::WritableDatabase open(const std::string &dbPath) {
    Xapian::WritableDatabase db(dbPath, Xapian::DB_CREATE_OR_OPEN);
    if (db.get_metadata(kLayoutKey) == kLayoutVersion) return db;
    if (db.get_doccount() > 0 || !db.get_metadata(kLayoutKey).empty()) {
      db.close();
      db = Xapian::WritableDatabase(dbPath, Xapian::DB_CREATE_OR_OVERWRITE);
    }
    db.set_metadata(kLayoutKey, kLayoutVersion);
    db.commit();
    return db;
  }

  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  bool stopped() const { return cancelled() || stats.seen >= limits.maxFiles; }

  void skip(const std::string &source, const std::string &reason) {
    ++stats.skipped;
    if (callbacks->skipped) callbacks->skipped(source, reason);
  }

  void commit(bool force) {
    if (pending == 0) return;
    // The first batch goes out within a second, so that a first start finds something at once.
    const auto interval = committedOnce ? kCommitInterval : std::chrono::seconds(1);
    if (!force && pending < batch && Clock::now() - lastCommit < interval) return;
    db.commit();
    pending = 0;
    committedOnce = true;
    batch = std::min(batch * 2, std::max<std::size_t>(1, limits.batchDocuments));
    lastCommit = Clock::now();
    if (callbacks->committed) callbacks->committed();
  }

  // Words for spelling suggestions: only words of letters, once per document. Version numbers,
  // hashes and addresses, which fill changelogs, would only bloat the spelling data.
  void addSpelling(const Xapian::Document &document) {
    for (auto term = document.termlist_begin(); term != document.termlist_end(); ++term) {
      const std::string &word = *term;
      if (word.size() < 3 || word.size() > 24) continue;
      if (!std::all_of(word.begin(), word.end(), [](char ch) {
            const auto c = static_cast<unsigned char>(ch);
            return (c >= 'a' && c <= 'z') || c >= 0x80;
          }))
        continue;
      db.add_spelling(word);
    }
  }

  // copy: the page's bytes, kept only for fetched pages (files are read again when asked for).
  void store(const std::string &idTerm, Record record, const std::string &fullText,
             const std::string &bytes, bool keepCopy, const std::string &signature,
             const std::string &port, bool visited = false) {
    Xapian::Document document;
    generator.set_document(document);
    generator.index_text(FoldAccents(record.title), 2);  // words of the title count double
    generator.increase_termpos();
    generator.index_text(FoldAccents(record.description));
    generator.increase_termpos();
    generator.index_text(FoldAccents(fullText));
    addSpelling(document);
    document.add_boolean_term(idTerm);
    if (visited) document.add_boolean_term(kVisitedTerm);
    if (!record.host.empty()) {
      document.add_boolean_term(kHostPrefix + record.host);
      if (!port.empty()) document.add_boolean_term(kHostPrefix + record.host + ":" + port);
      document.add_value(kHostSlot, record.host);
    }
    if (!signature.empty()) document.add_value(kSignatureSlot, signature);
    document.add_value(kContentSlot, ContentHash(bytes));
    record.text = std::string(Utf8Prefix(fullText, limits.snippetTextBytes));
    record.copyBytes = bytes.size();
    document.set_data(EncodeRecord(record));
    db.replace_document(idTerm, document);
    db.set_metadata(CopyKey(idTerm), keepCopy ? PackCopy(bytes) : std::string());
    ++stats.indexed;
    ++pending;
    commit(false);
  }

  // Title, description and full text of loaded bytes; false when they are not text at all.
  static bool readContent(ContentKind kind, const std::string &bytes, Record &record,
                          std::string &text) {
    if (!LooksLikeText(std::string_view(bytes).substr(0, 8192))) return false;
    if (kind == ContentKind::Html) {
      PageText page = ExtractHtml(CleanUtf8(bytes));
      if (!page.title.empty()) record.title = std::move(page.title);
      record.description = std::move(page.description);
      text = std::move(page.text);
      return true;
    }
    text = CollapseSpace(CleanUtf8(bytes));
    return true;
  }

  // named: given to run() by name, so a file of the wrong kind is said to be skipped.
  void indexFile(const fs::path &path, bool named) {
    const ContentKind kind = KindOfName(path.filename().string());
    if (kind == ContentKind::Other) {
      if (named) {
        skip(path.string(), "not an HTML or text file");
        ++stats.failed;
      }
      return;
    }
    ++stats.seen;
    const std::string url = fileUrl(path);
    const std::string idTerm = IdTerm(url);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      skip(path.string(), std::strerror(errno));
      if (named) ++stats.failed;
      return;
    }
    const std::string signature = signatureOf(info);
    Xapian::PostingIterator existing = db.postlist_begin(idTerm);
    if (existing != db.postlist_end(idTerm) &&
        db.get_document(*existing).get_value(kSignatureSlot) == signature) {
      ++stats.unchanged;
      return;
    }
    Loaded loaded = ReadLocalFile(path.string(), limits.maxFileBytes);
    if (!loaded.ok) {
      skip(path.string(), loaded.error);
      if (named) ++stats.failed;
      return;
    }
    Record record;
    record.url = url;
    record.title = titleFromPath(path);
    std::string text;
    if (!readContent(kind, loaded.bytes, record, text)) {
      skip(path.string(), "binary content, not text");
      if (named) ++stats.failed;
      if (existing != db.postlist_end(idTerm)) {
        db.delete_document(idTerm);  // what it was is no longer there
        ++stats.removed;
        ++pending;
      }
      return;
    }
    store(idTerm, std::move(record), text, loaded.bytes, false, signature, {});
  }

  void indexPage(const std::string &url) {
    ++stats.seen;
    ContentKind kind = ContentKind::Other;
    std::string host, port;
    Loaded loaded = FetchPage(url, limits.maxFileBytes, kind, host, port);
    const bool usable = loaded.ok && kind != ContentKind::Other;
    Record record;
    record.url = url;
    record.title = CleanUtf8(url);
    record.host = Lower(host);
    std::string text;
    if (!loaded.ok)
      skip(url, loaded.error);
    else if (!usable)
      skip(url, "neither HTML nor text");
    else if (!readContent(kind, loaded.bytes, record, text))
      skip(url, "binary content, not text");
    else
      return store(IdTerm(url), std::move(record), text, loaded.bytes, true, {}, Lower(port));
    ++stats.failed;
  }

  bool addVisited(const VisitedPage &page) {
    const std::string url = visitAddress(page.url);
    const std::string idTerm = IdTerm(url);
    Xapian::PostingIterator existing = db.postlist_begin(idTerm);
    if (existing != db.postlist_end(idTerm) && !IsVisitedPage(db.get_document(*existing)))
      return false;
    Record record;
    record.url = url;
    record.title = CollapseSpace(CleanUtf8(page.title));
    if (record.title.empty()) record.title = CleanUtf8(url);
    std::string host, port;
    const bool local = url.starts_with("file://");
    if (!local) UrlHostAndPort(url, host, port);
    record.host = Lower(host);
    // The copy keeps the text's lines; the words are indexed from it as from any text.
    const std::string text = CleanUtf8(page.text);
    // A local file is served from disk, as the other files are; a web page from its copy.
    store(idTerm, std::move(record), CollapseSpace(text), text, !local, {}, Lower(port), true);
    return true;
  }

  std::size_t removeVisited() {
    std::vector<Xapian::docid> visits;
    for (auto it = db.postlist_begin(kVisitedTerm); it != db.postlist_end(kVisitedTerm); ++it)
      visits.push_back(*it);
    for (const Xapian::docid id : visits) {
      if (const std::optional<Record> record = DecodeRecord(db.get_document(id).get_data()))
        db.set_metadata(CopyKey(IdTerm(record->url)), {});
      db.delete_document(id);
      ++pending;
    }
    return visits.size();
  }

  // A visited page's address as the index names it: a local file's as the indexer writes it
  // for the file itself, so that a visit of an indexed file meets the file's document.
  static std::string visitAddress(const std::string &url) {
    if (!url.starts_with("file://")) return url;
    std::string path = PercentDecode(std::string_view(url).substr(7));
    if (path.starts_with("localhost/")) path.erase(0, 9);
    return path.starts_with("/") ? fileUrl(fs::path(path).lexically_normal()) : url;
  }

  // Lists the files under root (links not followed: they loop, and on Debian they mostly point
  // at another package's documents, indexed where they are). complete: every folder was read
  // and no bound was reached.
  void listFolder(const fs::path &root, std::vector<Pending> &files, bool &complete) {
    complete = true;
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
      if (cancelled() || files.size() >= limits.maxFiles) {
        complete = false;
        return;
      }
      const fs::path folder = std::move(folders.back());
      folders.pop_back();
      std::error_code error;
      for (fs::directory_iterator it(folder, error), end; !error && it != end;
           it.increment(error)) {
        const fs::path &path = it->path();
        const fs::file_status status = it->symlink_status(error);
        if (error) {
          skip(path.string(), error.message());  // a name past the length limit, say
          error.clear();
          complete = false;
          continue;
        }
        if (fs::is_symlink(status)) continue;
        if (fs::is_directory(status))
          folders.push_back(path);
        else if (fs::is_regular_file(status) &&
                 KindOfName(path.filename().string()) != ContentKind::Other)
          files.push_back({path, usefulness(path)});
      }
      if (error) {
        skip(folder.string(), error.message());
        complete = false;
      }
    }
  }

  // Deletes the documents of files under a folder that the listing did not meet again, when
  // their file is gone for certain (not merely unreadable for now).
  void removeVanished(const std::string &folderUrl, const std::unordered_set<std::string> &seen) {
    const std::string prefix = kIdPrefix + folderUrl;
    if (prefix.size() > 150) return;  // longer ids are hashed: no reliable prefix
    std::vector<std::string> gone;
    for (auto term = db.allterms_begin(prefix); term != db.allterms_end(prefix); ++term) {
      if (seen.contains(*term)) continue;
      const std::string path = PercentDecode(std::string_view(*term).substr(1 + 7));
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        gone.push_back(*term);
    }
    for (const std::string &term : gone) {
      db.delete_document(term);
      db.set_metadata(CopyKey(term), {});
      ++stats.removed;
      ++pending;
    }
    commit(false);
  }

  // A local path named by the caller, made absolute; nullopt (said so) when it is no local path.
  std::optional<fs::path> localPath(const std::string &source) {
    std::string local = source;
    if (source.starts_with("file://")) {
      local = PercentDecode(source.substr(7));
      if (local.starts_with("localhost/")) local.erase(0, 9);
      if (!local.starts_with("/")) {
        skip(source, "not a local file address");
        ++stats.failed;
        return std::nullopt;
      }
    }
    std::error_code error;
    return fs::absolute(fs::path(local), error).lexically_normal();
  }

  // After a run that wrote most of the index (the first one, typically): the index rewritten
  // compactly and swapped in. Written batch by batch, its blocks are half empty; compacted it
  // takes about half the room. Runs while this writer still holds the index's lock, so no
  // other writer comes between; readers reopen onto the new one (the old files stay valid for
  // readers that still have them open).
  void compactIfWorthIt() {
    if (cancelled() || stats.indexed < kCompactAfterDocuments ||
        stats.indexed * 2 < db.get_doccount())
      return;
    const std::string fresh = dbPath + ".compact";
    const std::string old = dbPath + ".old";
    std::error_code error;
    fs::remove_all(fresh, error);
    fs::remove_all(old, error);
    Xapian::Database(dbPath).compact(fresh, Xapian::DBCOMPACT_NO_RENUMBER);
    fs::permissions(fresh, fs::perms::owner_all, error);
    // One atomic exchange where the file system offers it; else two renames in a row.
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dbPath.c_str(), RENAME_EXCHANGE) == 0) {
      fs::rename(fresh, old, error);
    } else {
      fs::rename(dbPath, old, error);
      if (!error) fs::rename(fresh, dbPath, error);
    }
    if (error) {
      fs::remove_all(fresh, error);
      return;
    }
    db = Xapian::WritableDatabase(dbPath, Xapian::DB_OPEN);
    fs::remove_all(old, error);
    if (callbacks->committed) callbacks->committed();
  }

  void runAll(const std::vector<std::string> &sources) {
    struct Folder {
      fs::path root;
      bool complete;
    };
    std::vector<Folder> folders;
    std::vector<Pending> files;
    std::vector<std::string> pages;
    for (const std::string &source : sources) {
      if (source.starts_with("http://") || source.starts_with("https://")) {
        pages.push_back(source);
        continue;
      }
      const std::optional<fs::path> path = localPath(source);
      if (!path) continue;
      std::error_code error;
      const fs::file_status status = fs::status(*path, error);
      if (error || !fs::exists(status)) {
        skip(source, error && error != std::errc::no_such_file_or_directory
                         ? error.message()
                         : "no such file or folder");
        ++stats.failed;
      } else if (fs::is_directory(status)) {
        fs::path root = *path;
        if (!root.has_filename()) root = root.parent_path();  // "/docs/" names "/docs"
        bool complete = true;
        listFolder(root, files, complete);
        folders.push_back({root, complete});
      } else {
        // Named files go first, as they are: they were asked for by name.
        ++stats.total;
        indexFile(*path, true);
        if (callbacks->progress) callbacks->progress(stats, path->string());
      }
    }
    if (files.size() > limits.maxFiles) files.resize(limits.maxFiles);
    std::stable_sort(files.begin(), files.end(),
                     [](const Pending &a, const Pending &b) { return a.rank < b.rank; });
    stats.total += files.size() + pages.size();
    if (callbacks->progress) callbacks->progress(stats, {});
    for (const std::string &page : pages) {
      if (stopped()) break;
      indexPage(page);
      if (callbacks->progress) callbacks->progress(stats, page);
    }
    std::unordered_set<std::string> seenIds;
    for (const Pending &file : files) {
      seenIds.insert(IdTerm(fileUrl(file.path)));
      if (stopped()) continue;  // listed, so not gone: kept from removal all the same
      indexFile(file.path, false);
      if (callbacks->progress) callbacks->progress(stats, file.path.string());
    }
    if (cancelled()) return;
    for (const Folder &folder : folders)
      if (folder.complete) removeVanished(fileUrl(folder.root) + "/", seenIds);
  }
};

Indexer::Indexer(const std::string &dbPath, IndexLimits limits) {
  EnsureIndex(dbPath);
  impl_ = std::make_unique<Impl>(dbPath, limits);
}

Indexer::~Indexer() = default;

IndexStats Indexer::run(const std::vector<std::string> &sources, const Callbacks &callbacks,
                        const std::atomic<bool> *cancel) {
  Impl &impl = *impl_;
  impl.callbacks = &callbacks;
  impl.cancel = cancel;
  impl.stats = {};
  // Changes made outside a run (visited pages) report to no one once this run is over.
  struct Reset {
    Impl &impl;
    ~Reset() {
      impl.callbacks = &Impl::kNoCallbacks;
      impl.cancel = nullptr;
    }
  } reset{impl};
  runWithLargeStack([&] {
    // Linux gives each thread its own nice value; the service's answering threads keep theirs.
    if (impl.limits.lowPriority) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    impl.runAll(sources);
    impl.commit(true);
    impl.compactIfWorthIt();
  });
  return impl.stats;
}

bool Indexer::addVisited(const VisitedPage &page) { return impl_->addVisited(page); }

std::size_t Indexer::removeVisited() { return impl_->removeVisited(); }

void Indexer::commit() { impl_->commit(true); }

void EnsureIndex(const std::string &dbPath) {
  std::error_code error;
  const fs::path path(dbPath);
  if (path.has_parent_path() && !fs::exists(path.parent_path(), error)) {
    fs::create_directories(path.parent_path(), error);
    fs::permissions(path.parent_path(), fs::perms::owner_all, error);
  }
  if (fs::exists(path / "iamglass", error)) return;
  Xapian::WritableDatabase(dbPath, Xapian::DB_CREATE_OR_OPEN).commit();
  fs::permissions(path, fs::perms::owner_all, error);
}

}  // namespace trawlix::searchd
