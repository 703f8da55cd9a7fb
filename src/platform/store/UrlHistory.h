#pragma once

#include "platform/store/ProgramDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trawlix {

// One visited page as the history keeps it. Times are seconds since 1970 in UTC.
struct HistoryEntry {
  std::string url;
  std::string title;
  std::int64_t lastVisited = 0;
  std::int64_t lastUpdated = 0;  // when the page last changed, as far as the program knows
  std::int64_t expires = 0;      // the entry goes at the first start after this
};

// The pages the program's browsers have visited, kept in the program's database: one entry per
// address, replaced by each new visit. Only web pages, local files and documents of the local
// search service (trawlix-doc:) are kept; pages the program makes itself (about:, data:) never are. Not thread-safe, like the database under it.
class UrlHistory {
public:
  static constexpr int kDefaultRetentionDays = 90;

  // database nullptr: nothing is kept and nothing is listed.
  explicit UrlHistory(ProgramDatabase *database, int retentionDays = kDefaultRetentionDays);
  ~UrlHistory();

  // Whether an address is one the history keeps: http, https, file, or a well-formed document
  // address of the local search service.
  static bool Recordable(const std::string &url);

  // Records a visit made at visitedAt; updatedAt 0 means "not known": the visit time stands in.
  // False, with problem() set, when the database refuses; nothing else can fail.
  bool recordVisit(const std::string &url, const std::string &title, std::int64_t visitedAt,
                   std::int64_t updatedAt = 0);
  // Removes the entries whose expiry is before now; returns how many went.
  int purgeExpired(std::int64_t now);
  // Removes every entry.
  bool clear();

  // Hands out the entries whose address starts with one of the prefixes, newest visit first,
  // one at a time, so a long history can be shown while it is read.
  class Enumerator {
  public:
    Enumerator(const ProgramDatabase &database, const std::vector<std::string> &prefixes);
    ~Enumerator();
    // The next entry; false when there are no more.
    bool Next(HistoryEntry &entry);

  private:
    std::unique_ptr<ProgramDatabase::Statement> select_;
  };
  // nullptr without a database.
  std::unique_ptr<Enumerator> EnumUrls(const std::vector<std::string> &prefixes) const;

  // Whether visits outlive the program: false without a database or with one kept in memory.
  bool persistent() const { return database_ != nullptr && database_->persistent(); }
  // The last failure, for the user; empty when there was none.
  const std::string &problem() const { return problem_; }

private:
  ProgramDatabase *database_;
  std::int64_t retentionSeconds_;
  std::string problem_;
  // Prepared once: a visit is recorded with every page load.
  std::unique_ptr<ProgramDatabase::Statement> insert_;
};

}  // namespace trawlix
