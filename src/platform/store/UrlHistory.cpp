/*
 * Keeps visit history in the program database: recordVisit writes one row per address,
 * purgeExpired and clear delete rows, and Enumerator reads matching rows back one at a time.
 * Database failures are caught, their reason kept in problem_, and reported as false or 0; only
 * Enumerator::Next lets a failed step's DatabaseError reach its caller. The insert statement is
 * prepared on the first visit and reused until a failure discards it.
 */
#include "platform/store/UrlHistory.h"

#include "platform/net/DocumentAddress.h"

namespace trawlix {

namespace {

// rfind from position 0 can only match at the start, so this is a prefix test.
bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// The prefix test as SQL that still walks the time index: one term per prefix, bound by position.
std::string prefixCondition(std::size_t count) {
  // With no prefixes the condition is the constant false, so the enumerator yields no rows at all.
  // Two prefixes give "substr(url, 1, length(?1)) = ?1 OR substr(url, 1, length(?2)) = ?2".
  if (count == 0) return "0";
  std::string sql;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i + 1);
    if (i > 0) sql += " OR ";
    sql += "substr(url, 1, length(?" + n + ")) = ?" + n;
  }
  return sql;
}

}  // namespace

// Widened to 64 bits before multiplying; 90 days gives 7,776,000 seconds.
UrlHistory::UrlHistory(ProgramDatabase *database, int retentionDays)
    : database_(database), retentionSeconds_(std::int64_t(retentionDays) * 24 * 60 * 60) {}

UrlHistory::~UrlHistory() = default;

bool UrlHistory::Recordable(const std::string &url) {
  return startsWith(url, "http://") || startsWith(url, "https://") || startsWith(url, "file://") ||
         DocumentKey(url).has_value();
}

bool UrlHistory::recordVisit(const std::string &url, const std::string &title,
                             std::int64_t visitedAt, std::int64_t updatedAt) {
  // A rejected address or missing database returns false without setting problem_.
  if (database_ == nullptr || !Recordable(url)) return false;
  try {
    if (!insert_)
      insert_ = std::make_unique<ProgramDatabase::Statement>(
          *database_,
          // A new visit replaces the row, so the row's number tells the order of visits made
          // within the same second.
          "INSERT OR REPLACE INTO visits(url, title, last_visited, last_updated, expires) "
          "VALUES(?1, ?2, ?3, ?4, ?5)");
    // With visitedAt 1000, updatedAt 0 and 90 days kept, the row gets last_updated 1000 and
    // expires 7,777,000.
    insert_->bind(1, url)
        .bind(2, title)
        .bind(3, visitedAt)
        .bind(4, updatedAt != 0 ? updatedAt : visitedAt)
        .bind(5, visitedAt + retentionSeconds_)
        .run();
    return true;
  } catch (const DatabaseError &e) {
    // The statement may be left mid-way: start the next visit afresh.
    insert_.reset();
    problem_ = e.what();
    return false;
  }
}

int UrlHistory::purgeExpired(std::int64_t now) {
  if (database_ == nullptr) return 0;
  try {
    // The count and the delete use the same cutoff, and the number returned is the count read
    // first.
    ProgramDatabase::Statement count(*database_, "SELECT count(*) FROM visits WHERE expires < ?1");
    count.bind(1, now);
    // No result row counts as nothing removed.
    const int gone = count.step() ? static_cast<int>(count.integer(0)) : 0;
    ProgramDatabase::Statement purge(*database_, "DELETE FROM visits WHERE expires < ?1");
    purge.bind(1, now).run();
    return gone;
  } catch (const DatabaseError &e) {
    problem_ = e.what();
    return 0;
  }
}

bool UrlHistory::clear() {
  if (database_ == nullptr) return false;
  try {
    // Goes through exec, so the cached insert statement stays prepared.
    database_->exec("DELETE FROM visits");
    return true;
  } catch (const DatabaseError &e) {
    problem_ = e.what();
    return false;
  }
}

UrlHistory::Enumerator::Enumerator(const ProgramDatabase &database,
                                   const std::vector<std::string> &prefixes)
    : select_(std::make_unique<ProgramDatabase::Statement>(
          database, "SELECT url, title, last_visited, last_updated, expires FROM visits "
                    "INDEXED BY visits_by_time WHERE " +
                        prefixCondition(prefixes.size()) + " ORDER BY last_visited DESC, rowid DESC")) {
  // Prefix i is bound to parameter i + 1, matching the numbers that prefixCondition wrote.
  for (std::size_t i = 0; i < prefixes.size(); ++i)
    select_->bind(static_cast<int>(i + 1), prefixes[i]);
}

UrlHistory::Enumerator::~Enumerator() = default;

bool UrlHistory::Enumerator::Next(HistoryEntry &entry) {
  // The statement stays at its end once step returns false, so later calls return false too.
  if (!select_->step()) return false;
  entry.url = select_->text(0);
  entry.title = select_->text(1);
  entry.lastVisited = select_->integer(2);
  entry.lastUpdated = select_->integer(3);
  entry.expires = select_->integer(4);
  return true;
}

std::unique_ptr<UrlHistory::Enumerator>
UrlHistory::EnumUrls(const std::vector<std::string> &prefixes) const {
  if (database_ == nullptr) return nullptr;
  return std::make_unique<Enumerator>(*database_, prefixes);
}

}  // namespace trawlix
