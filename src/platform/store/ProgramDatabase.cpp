#include "platform/store/ProgramDatabase.h"

#include "platform/net/DocumentAddress.h"
#include "platform/files/PrivateFiles.h"
#include "platform/settings/ProgramDir.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace trawlix {

namespace {

// How long to wait for a copy of the program that is just closing the file.
constexpr int kBusyTimeoutMs = 750;

const char *const kProgramMigrations[] = {
    // 1: the master list, its rows in the order they were added.
    "CREATE TABLE master_list ("
    "  position INTEGER PRIMARY KEY,"
    "  title TEXT NOT NULL,"
    "  url TEXT NOT NULL,"
    "  description TEXT NOT NULL DEFAULT '')",
    // 2: the pages the program's browsers visited, one row per address, newest visit first.
    "CREATE TABLE visits ("
    "  url TEXT PRIMARY KEY,"
    "  title TEXT NOT NULL DEFAULT '',"
    "  last_visited INTEGER NOT NULL,"
    "  last_updated INTEGER NOT NULL,"
    "  expires INTEGER NOT NULL);"
    "CREATE INDEX visits_by_time ON visits(last_visited DESC);"
    "CREATE INDEX visits_by_expiry ON visits(expires)",
    // 3: documents of the local search service were kept under the service's address of the
    // day ("http://127.0.0.1:PORT/doc?u=..."), which died when it next took another port; they
    // take their port-free address. Several ports of one document become one visit, the newest.
    "CREATE TEMP TABLE mended AS"
    "  SELECT rowid AS id, trawlix_mended_document_address(url) AS url, last_visited AS visited"
    "  FROM visits WHERE trawlix_mended_document_address(url) IS NOT NULL;"
    "CREATE INDEX temp.mended_by_url ON mended(url);"
    "DELETE FROM visits WHERE rowid IN (SELECT m.id FROM mended m JOIN mended n ON n.url = m.url"
    "  AND (n.visited > m.visited OR (n.visited = m.visited AND n.id > m.id)));"
    "UPDATE visits SET url = (SELECT url FROM mended WHERE id = visits.rowid)"
    "  WHERE rowid IN (SELECT id FROM mended);"
    "DROP TABLE temp.mended;"
    "UPDATE master_list SET url = trawlix_mended_document_address(url)"
    "  WHERE trawlix_mended_document_address(url) IS NOT NULL",
    // 4: each row remembers when it was added (0: before this step) and keeps a copy of its page
    // under a name of its own, taken at kept_at (0: none yet).
    "ALTER TABLE master_list ADD COLUMN added INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE master_list ADD COLUMN copy_name TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE master_list ADD COLUMN kept_at INTEGER NOT NULL DEFAULT 0;"
    "UPDATE master_list SET copy_name = lower(hex(randomblob(8)));"
    "CREATE INDEX master_list_by_copy ON master_list(copy_name)",
};

// trawlix_mended_document_address(url): the port-free address of a document address kept with
// the local service's port, else NULL. Schema steps use it, so it stays as long as they do.
void mendedDocumentAddress(sqlite3_context *context, int, sqlite3_value **arguments) {
  const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
  if (text == nullptr) {
    sqlite3_result_null(context);
    return;
  }
  const std::string_view url(text, static_cast<size_t>(sqlite3_value_bytes(arguments[0])));
  const std::optional<std::string> mended = MendedDocumentAddress(url);
  if (!mended) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_result_text(context, mended->data(), static_cast<int>(mended->size()), SQLITE_TRANSIENT);
}

void addFunctions(sqlite3 *db) {
  sqlite3_create_function_v2(db, "trawlix_mended_document_address", 1,
                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             mendedDocumentAddress, nullptr, nullptr, nullptr);
}

// The database and its journals are the user's alone. A missing file is made 0600 before SQLite
// opens it, whatever the umask, and SQLite gives its -wal and -shm files the database's mode; a
// file an older version left readable by others is tightened.
void keepPrivate(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + suffix;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
      ::chmod(file.c_str(), info.st_mode & 0700);
  }
}

[[noreturn]] void fail(sqlite3 *db, int rc) {
  throw DatabaseError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc & 0xff);
}

bool exists(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A free name beside path for a damaged file: "x.damaged", then "x.damaged-2" and so on.
std::string asideName(const std::string &path) {
  std::string name = path + ".damaged";
  for (int n = 2; exists(name) || exists(name + "-wal"); ++n)
    name = path + ".damaged-" + std::to_string(n);
  return name;
}

std::string reasonFor(const DatabaseError &e) {
  if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED)
    return "another running copy of Trawlix is using it";
  return e.what();
}

}  // namespace

std::span<const char *const> ProgramDatabase::Migrations() { return kProgramMigrations; }

std::string ProgramDatabase::DefaultPath() {
  const std::string folder = UserDataFolder();
  // A folder that cannot be made shows as a database that cannot be opened.
  std::string reason;
  MakePrivateFolder(folder, reason);
  return folder + "/" + kFileName;
}

ProgramDatabase::ProgramDatabase(const std::string &path, std::span<const char *const> migrations)
    : path_(path) {
  std::string reason;
  Outcome outcome = openFile(migrations, reason);
  if (outcome == Outcome::Damaged) {
    const std::string aside = asideName(path_);
    bool moved = std::rename(path_.c_str(), aside.c_str()) == 0;
    // The journal belongs to the damaged file: left in place it would be read into the new one.
    for (const char *suffix : {"-wal", "-shm"})
      if (moved && exists(path_ + suffix))
        moved = std::rename((path_ + suffix).c_str(), (aside + suffix).c_str()) == 0;
    if (moved) {
      problem_ = "The program's database \"" + path_ + "\" is damaged (" + reason +
                 "). It was kept as \"" + aside + "\" and a new, empty database was started.";
      std::string again;
      outcome = openFile(migrations, again);
      if (outcome != Outcome::Ready) reason = again;
    }
  }
  if (outcome == Outcome::Ready) {
    persistent_ = true;
    return;
  }
  problem_ = "The program's database \"" + path_ + "\" cannot be used: " + reason +
             ". What you collect now will not be kept after the program closes.";
  openInMemory(migrations);
}

ProgramDatabase::~ProgramDatabase() { close(); }

void ProgramDatabase::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

ProgramDatabase::Outcome ProgramDatabase::openFile(std::span<const char *const> migrations,
                                                   std::string &reason) {
  close();
  keepPrivate(path_);
  const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
  if (rc != SQLITE_OK) {
    reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    close();
    return Outcome::Unusable;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  addFunctions(db_);
  if (sqlite3_db_readonly(db_, "main") == 1) {
    reason = "the file is read-only";
    close();
    return Outcome::Unusable;
  }
  try {
    // Held from the first write to the end: another copy of the program finds the file busy
    // instead of writing between this one's changes.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    Transaction transaction(*this);
    {
      Statement check(*this, "PRAGMA quick_check(1)");
      if (!check.step() || check.text(0) != "ok") throw DatabaseError(check.text(0), SQLITE_CORRUPT);
    }
    if (schemaVersion() > static_cast<int>(migrations.size())) {
      reason = "it was written by a newer version of Trawlix";
      close();
      return Outcome::Unusable;
    }
    migrate(migrations);
    transaction.commit();
    return Outcome::Ready;
  } catch (const DatabaseError &e) {
    reason = reasonFor(e);
    const bool damaged = e.code() == SQLITE_NOTADB || e.code() == SQLITE_CORRUPT;
    close();
    return damaged ? Outcome::Damaged : Outcome::Unusable;
  }
}

void ProgramDatabase::openInMemory(std::span<const char *const> migrations) {
  close();
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) return;
  addFunctions(db_);
  try {
    Transaction transaction(*this);
    migrate(migrations);
    transaction.commit();
  } catch (const DatabaseError &) {
    // Memory that cannot hold a few tables leaves nothing to fall back to; statements report it.
  }
}

// Applies the steps the file lacks. Always writes the version, so a file that only looks
// writable is found out now and not at the user's first change.
void ProgramDatabase::migrate(std::span<const char *const> migrations) {
  for (int version = schemaVersion(); version < static_cast<int>(migrations.size()); ++version)
    exec(migrations[static_cast<size_t>(version)]);
  exec(("PRAGMA user_version=" + std::to_string(migrations.size())).c_str());
}

int ProgramDatabase::schemaVersion() const {
  Statement version(*this, "PRAGMA user_version");
  return version.step() ? static_cast<int>(version.integer(0)) : 0;
}

void ProgramDatabase::exec(const char *sql) {
  if (!db_) throw DatabaseError("the database is not open", SQLITE_MISUSE);
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db_, rc);
}

// --- Statement ------------------------------------------------------------------------------------

ProgramDatabase::Statement::Statement(const ProgramDatabase &db, std::string_view sql) : db_(db.db_) {
  if (!db_) throw DatabaseError("the database is not open", SQLITE_MISUSE);
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db_, rc);
}

ProgramDatabase::Statement::~Statement() { sqlite3_finalize(stmt_); }

ProgramDatabase::Statement &ProgramDatabase::Statement::bind(int index, std::string_view text) {
  const int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

ProgramDatabase::Statement &ProgramDatabase::Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

bool ProgramDatabase::Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  fail(db_, rc);
}

void ProgramDatabase::Statement::run() {
  while (step()) {
  }
  reset();
}

std::string ProgramDatabase::Statement::text(int column) const {
  const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
  return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
               : std::string();
}

std::int64_t ProgramDatabase::Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

void ProgramDatabase::Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// --- Transaction ----------------------------------------------------------------------------------

ProgramDatabase::Transaction::Transaction(ProgramDatabase &db) : db_(db) {
  db_.exec("BEGIN EXCLUSIVE");
}

ProgramDatabase::Transaction::~Transaction() {
  if (done_ || !db_.db_) return;
  sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void ProgramDatabase::Transaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

}  // namespace trawlix
