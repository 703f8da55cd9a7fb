#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace trawlix {

// A statement or transaction of the program's database that failed; what() is the reason.
class DatabaseError : public std::runtime_error {
public:
  DatabaseError(const std::string &what, int code) : std::runtime_error(what), code_(code) {}
  // SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...).
  int code() const { return code_; }

private:
  int code_;
};

// The program's own SQLite database: what the user collects (the master list, the pages visited)
// kept between runs in one file. Opening brings the schema up to date one numbered step at a time
// and holds the file for this program alone, so two running copies never interleave their
// changes. A file that cannot be used is never overwritten: a damaged one is set aside and a new
// one started; one that is locked, read-only or from a newer program is left alone, and the
// database lives in memory for this run. The file and its journals are readable by the user
// alone (0600), whatever the umask. Not thread-safe: use it from one thread.
class ProgramDatabase {
public:
  static constexpr const char *kFileName = "trawlix.db";

  // The schema steps: step i (from 0) brings the schema from version i to version i + 1. A new
  // table or column is a new step at the end; steps already released never change.
  static std::span<const char *const> Migrations();

  // The database file in the user's data folder for Trawlix (the folder made 0700 when missing).
  static std::string DefaultPath();

  // Opens or creates the database at path and applies the steps it lacks. Never throws; see
  // problem() and persistent().
  explicit ProgramDatabase(const std::string &path,
                           std::span<const char *const> migrations = Migrations());
  ~ProgramDatabase();
  ProgramDatabase(const ProgramDatabase &) = delete;
  ProgramDatabase &operator=(const ProgramDatabase &) = delete;

  // What went wrong while opening, for the user, once; empty when nothing did.
  const std::string &problem() const { return problem_; }
  // False when nothing written now outlives the program.
  bool persistent() const { return persistent_; }
  const std::string &path() const { return path_; }
  int schemaVersion() const;

  // A prepared statement with parameters bound by position (from 1); outside text never becomes
  // part of the SQL.
  class Statement {
  public:
    Statement(const ProgramDatabase &db, std::string_view sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::string_view text);
    Statement &bind(int index, std::int64_t value);
    // Runs to the next row: true while there is one, false when done. Throws DatabaseError.
    bool step();
    // Runs a statement that returns no rows, then makes it ready to run again.
    void run();
    // Columns of the current row, from 0.
    std::string text(int column) const;
    std::int64_t integer(int column) const;
    // Ready to run again with new parameters.
    void reset();

  private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
  };

  // Changes that are kept all together or not at all: rolled back unless commit() is reached.
  class Transaction {
  public:
    explicit Transaction(ProgramDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

  private:
    ProgramDatabase &db_;
    bool done_ = false;
  };

  // Runs SQL without parameters (schema steps, pragmas). Throws DatabaseError.
  void exec(const char *sql);

private:
  enum class Outcome { Ready, Damaged, Unusable };
  Outcome openFile(std::span<const char *const> migrations, std::string &reason);
  void openInMemory(std::span<const char *const> migrations);
  void migrate(std::span<const char *const> migrations);
  void close();

  std::string path_;
  sqlite3 *db_ = nullptr;
  std::string problem_;
  bool persistent_ = false;
};

}  // namespace trawlix
