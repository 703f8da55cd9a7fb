#include "searchd/Indexer.h"

#include "searchd/HtmlText.h"
#include "searchd/IndexLayout.h"
#include "searchd/Sources.h"
#include "searchd/Text.h"

#include <xapian.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>

namespace trawlix::searchd {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kCommitInterval = std::chrono::seconds(5);
// HTML parsing recurses once per nesting level; a hostile page nests millions deep.
constexpr std::size_t kWorkStackBytes = 512u * 1024u * 1024u;

std::string fileUrl(const fs::path &path) { return "file://" + PercentEncode(path.string()); }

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

struct Indexer::Impl {
  Xapian::WritableDatabase db;
  IndexLimits limits;
  Xapian::Stem stem{kStemLanguage};
  Xapian::TermGenerator generator;
  const Callbacks *callbacks = nullptr;
  const std::atomic<bool> *cancel = nullptr;
  IndexStats stats;
  std::size_t pending = 0;
  Clock::time_point lastCommit = Clock::now();

  Impl(const std::string &dbPath, IndexLimits l)
      : db(dbPath, Xapian::DB_CREATE_OR_OPEN), limits(l) {
    generator.set_stemmer(stem);
  }

  bool stopped() const {
    return (cancel && cancel->load(std::memory_order_relaxed)) || stats.seen >= limits.maxFiles;
  }

  void skip(const std::string &source, const std::string &reason) {
    ++stats.skipped;
    if (callbacks->skipped) callbacks->skipped(source, reason);
  }

  void commit(bool force) {
    if (pending == 0) return;
    if (!force && pending < limits.batchDocuments && Clock::now() - lastCommit < kCommitInterval)
      return;
    db.commit();
    pending = 0;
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

  void store(const std::string &idTerm, Record record, const std::string &fullText,
             const std::string &copy, const std::string &signature) {
    Xapian::Document document;
    generator.set_document(document);
    generator.index_text(record.title, 2);  // words of the title count double
    generator.increase_termpos();
    generator.index_text(record.description);
    generator.increase_termpos();
    generator.index_text(fullText);
    addSpelling(document);
    document.add_boolean_term(idTerm);
    if (!record.host.empty()) {
      document.add_boolean_term(kHostPrefix + record.host);
      document.add_value(kHostSlot, record.host);
    }
    if (!signature.empty()) document.add_value(kSignatureSlot, signature);
    record.text = std::string(Utf8Prefix(fullText, limits.snippetTextBytes));
    record.copyBytes = copy.size();
    document.set_data(EncodeRecord(record));
    db.replace_document(idTerm, document);
    db.set_metadata(CopyKey(idTerm), PackCopy(copy));
    ++stats.indexed;
    ++pending;
    commit(false);
  }

  // Title, description and full text of loaded bytes; false when they are not text at all.
  static bool readContent(ContentKind kind, const std::string &bytes, Record &record,
                          std::string &text) {
    if (kind == ContentKind::Html) {
      PageText page = ExtractHtml(CleanUtf8(bytes));
      if (!page.title.empty()) record.title = std::move(page.title);
      record.description = std::move(page.description);
      text = std::move(page.text);
      return true;
    }
    if (!LooksLikeText(std::string_view(bytes).substr(0, 8192))) return false;
    text = CollapseSpace(CleanUtf8(bytes));
    return true;
  }

  void indexFile(const fs::path &path, std::unordered_set<std::string> *seenIds) {
    const std::string name = path.filename().string();
    const ContentKind kind = KindOfName(name);
    if (kind == ContentKind::Other) return;
    ++stats.seen;
    const std::string url = fileUrl(path);
    const std::string idTerm = IdTerm(url);
    if (seenIds) seenIds->insert(idTerm);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      skip(path.string(), std::strerror(errno));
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
      return;
    }
    Record record;
    record.url = url;
    record.title = titleFromPath(path);
    std::string text;
    if (!readContent(kind, loaded.bytes, record, text)) {
      if (existing == db.postlist_end(idTerm)) return;  // binary all along: not ours to index
      skip(path.string(), "no longer a text file");
      return;
    }
    store(idTerm, std::move(record), text, loaded.bytes, signature);
  }

  void indexPage(const std::string &url) {
    ++stats.seen;
    ContentKind kind = ContentKind::Other;
    std::string host;
    Loaded loaded = FetchPage(url, limits.maxFileBytes, kind, host);
    if (!loaded.ok) {
      skip(url, loaded.error);
      return;
    }
    if (kind == ContentKind::Other) {
      skip(url, "neither HTML nor text");
      return;
    }
    Record record;
    record.url = url;
    record.title = CleanUtf8(url);
    record.host = Lower(host);
    std::string text;
    if (!readContent(kind, loaded.bytes, record, text)) {
      skip(url, "not text");
      return;
    }
    store(IdTerm(url), std::move(record), text, loaded.bytes, {});
  }

  void indexFolder(const fs::path &root) {
    std::unordered_set<std::string> seenIds;
    std::vector<fs::path> folders{root};
    while (!folders.empty() && !stopped()) {
      const fs::path folder = std::move(folders.back());
      folders.pop_back();
      std::error_code error;
      std::vector<fs::directory_entry> entries;
      for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
      if (error) {
        skip(folder.string(), error.message());
        continue;
      }
      std::sort(entries.begin(), entries.end(),
                [](const auto &a, const auto &b) { return a.path() < b.path(); });
      std::vector<fs::path> subfolders;
      for (const fs::directory_entry &entry : entries) {
        if (stopped()) break;
        // Links are not followed: they loop, and on Debian they mostly point at another
        // package's documents, which are indexed where they are.
        const fs::file_status status = entry.symlink_status(error);
        if (error || fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
          subfolders.push_back(entry.path());
        } else if (fs::is_regular_file(status)) {
          indexFile(entry.path(), &seenIds);
          if (callbacks->progress) callbacks->progress(stats, entry.path().string());
        }
      }
      // Depth first, in name order.
      folders.insert(folders.end(), subfolders.rbegin(), subfolders.rend());
    }
    if (!stopped() && folders.empty()) removeVanished(fileUrl(root) + "/", seenIds);
  }

  // Deletes the documents of files under a folder that the walk did not meet again.
  void removeVanished(const std::string &folderUrl, const std::unordered_set<std::string> &seen) {
    const std::string prefix = kIdPrefix + folderUrl;
    if (prefix.size() > 150) return;  // longer ids are hashed: no reliable prefix
    std::vector<std::string> gone;
    for (auto term = db.allterms_begin(prefix); term != db.allterms_end(prefix); ++term)
      if (!seen.contains(*term)) gone.push_back(*term);
    for (const std::string &term : gone) {
      db.delete_document(term);
      db.set_metadata(CopyKey(term), {});
      ++stats.removed;
      ++pending;
    }
    commit(false);
  }

  void indexSource(const std::string &source) {
    if (source.starts_with("http://") || source.starts_with("https://")) {
      indexPage(source);
      if (callbacks->progress) callbacks->progress(stats, source);
      return;
    }
    std::string local = source;
    if (source.starts_with("file://")) {
      local = PercentDecode(source.substr(7));
      if (local.starts_with("localhost/")) local.erase(0, 9);
      if (!local.starts_with("/")) {
        skip(source, "not a local file address");
        return;
      }
    }
    std::error_code error;
    const fs::path path = fs::absolute(fs::path(local), error).lexically_normal();
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
      skip(source, "no such file or folder");
    } else if (fs::is_directory(status)) {
      fs::path root = path;
      if (!root.has_filename()) root = root.parent_path();  // "/docs/" names "/docs"
      indexFolder(root);
    } else {
      indexFile(path, nullptr);
      if (callbacks->progress) callbacks->progress(stats, path.string());
    }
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
  runWithLargeStack([&] {
    // Linux gives each thread its own nice value; the service's answering threads keep theirs.
    if (impl.limits.lowPriority) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    for (const std::string &source : sources) {
      if (impl.stopped()) break;
      impl.indexSource(source);
    }
    impl.commit(true);
  });
  return impl.stats;
}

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
