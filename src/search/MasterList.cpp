#include "search/MasterList.h"

#include "platform/store/ProgramDatabase.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace trawlix {

namespace {

// A fresh name for a row's kept copy: random, so rows with the same address never share a file
// and a name never says what the page was.
std::string newCopyName() {
  static constexpr char kHex[] = "0123456789abcdef";
  // One draw of 64 bits for all 16 digits: the system generator costs as much per call as a whole
  // row's insert does, which an import of 100,000 rows would pay 16 times over.
  quint64 bits = QRandomGenerator::system()->generate64();
  std::string name(16, '0');
  for (char &digit : name) {
    digit = kHex[bits & 15u];
    bits >>= 4;
  }
  return name;
}

}  // namespace

MasterList::MasterList(ProgramDatabase *database, QObject *parent)
    : QObject(parent), database_(database) {
  load();
}

void MasterList::load() {
  if (!database_) return;
  try {
    ProgramDatabase::Statement rows(
        *database_, "SELECT title, url, description, added, copy_name, kept_at FROM master_list "
                    "ORDER BY position");
    while (rows.step())
      rows_.push_back({rows.text(0), rows.text(1), rows.text(2), rows.integer(3), rows.text(4),
                       rows.integer(5)});
  } catch (const DatabaseError &e) {
    rows_.clear();
    loadProblem_ = std::string("The master list could not be read from the program's database: ") +
                   e.what() + ". It starts empty, and nothing is saved until the program restarts.";
    database_ = nullptr;
  }
}

template <typename Change> void MasterList::save(Change change) {
  if (!database_) return;
  try {
    ProgramDatabase::Transaction transaction(*database_);
    change(*database_);
    transaction.commit();
  } catch (const DatabaseError &e) {
    database_ = nullptr;
    emit saveFailed(QString::fromStdString(
        std::string("The master list could not be saved: ") + e.what() +
        ". Changes from now on are kept only until the program closes."));
  }
}

void MasterList::AddToMasterList(const std::string &title, const std::string &url) {
  rows_.push_back(
      {title, url, std::string(), QDateTime::currentSecsSinceEpoch(), newCopyName(), 0});
  const int index = size() - 1;
  const MasterListRow &row = rows_.back();
  save([&](ProgramDatabase &db) {
    ProgramDatabase::Statement insert(
        db, "INSERT INTO master_list(position, title, url, description, added, copy_name, kept_at)"
            " VALUES(?, ?, ?, '', ?, ?, 0)");
    insert.bind(1, std::int64_t{index}).bind(2, title).bind(3, url).bind(4, row.added);
    insert.bind(5, row.copyName).run();
  });
  emit rowAdded(index);
}

void MasterList::removeRow(int index) {
  if (index < 0 || index >= size()) return;
  rows_.erase(rows_.begin() + index);
  save([&](ProgramDatabase &db) {
    ProgramDatabase::Statement remove(db, "DELETE FROM master_list WHERE position = ?");
    remove.bind(1, std::int64_t{index}).run();
    // Positions stay a gap-free count; through negative numbers, since the rows cannot move
    // down one by one without meeting a position still taken.
    ProgramDatabase::Statement away(
        db, "UPDATE master_list SET position = -position WHERE position > ?");
    away.bind(1, std::int64_t{index}).run();
    db.exec("UPDATE master_list SET position = -position - 1 WHERE position < 0");
  });
  emit rowRemoved(index);
}

int MasterList::rowWithCopy(const std::string &copyName) const {
  if (copyName.empty()) return -1;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].copyName == copyName) return static_cast<int>(i);
  return -1;
}

void MasterList::setKeptCopy(const std::string &copyName, std::int64_t keptAt) {
  const int index = rowWithCopy(copyName);
  if (index < 0) return;
  rows_[static_cast<size_t>(index)].keptAt = keptAt;
  save([&](ProgramDatabase &db) {
    ProgramDatabase::Statement update(db, "UPDATE master_list SET kept_at = ? WHERE copy_name = ?");
    update.bind(1, keptAt).bind(2, copyName).run();
  });
  emit keptCopyChanged(index);
}

MasterList::Imported MasterList::importRows(std::vector<MasterListRow> rows) {
  Imported imported;
  // Which rows are new, found before any row moves: the set holds views of the addresses, not
  // copies, so an import of many rows does not hold each address twice more.
  std::vector<bool> isFresh(rows.size(), false);
  {
    std::unordered_set<std::string_view> known;
    known.reserve(rows_.size() + rows.size());
    for (const MasterListRow &row : rows_) known.insert(row.url);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      isFresh[i] = known.insert(rows[i].url).second;
      if (!isFresh[i]) ++imported.duplicates;
    }
  }
  // The new rows close up in place, each with a name for its copy.
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!isFresh[i]) continue;
    MasterListRow &row = rows[i];
    if (row.added <= 0) row.added = now;
    row.copyName = newCopyName();
    row.keptAt = 0;
    if (kept != i) rows[kept] = std::move(row);
    ++kept;
  }
  rows.resize(kept);
  if (rows.empty()) return imported;
  const int first = size();
  if (database_) {
    // All rows or none: the transaction rolls back when one fails, and the list is not touched.
    ProgramDatabase::Transaction transaction(*database_);
    ProgramDatabase::Statement insert(
        *database_,
        "INSERT INTO master_list(position, title, url, description, added, copy_name, kept_at)"
        " VALUES(?, ?, ?, ?, ?, ?, 0)");
    std::int64_t position = first;
    for (const MasterListRow &row : rows) {
      insert.bind(1, position++).bind(2, row.title).bind(3, row.url).bind(4, row.description);
      insert.bind(5, row.added).bind(6, row.copyName).run();
    }
    transaction.commit();
  }
  imported.added = rows.size();
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  emit rowsImported(first, size() - 1);
  return imported;
}

void MasterList::setDescription(int index, const std::string &description) {
  if (index < 0 || index >= size()) return;
  rows_[static_cast<size_t>(index)].description = description;
  save([&](ProgramDatabase &db) {
    ProgramDatabase::Statement update(db,
                                      "UPDATE master_list SET description = ? WHERE position = ?");
    update.bind(1, description).bind(2, std::int64_t{index}).run();
  });
  emit descriptionsChanged(index, index);
}

void MasterList::setDescriptions(const std::vector<std::string> &descriptions) {
  const size_t count = std::min(descriptions.size(), rows_.size());
  if (count == 0) return;
  for (size_t i = 0; i < count; ++i) rows_[i].description = descriptions[i];
  save([&](ProgramDatabase &db) {
    ProgramDatabase::Statement update(db,
                                      "UPDATE master_list SET description = ? WHERE position = ?");
    for (size_t i = 0; i < count; ++i)
      update.bind(1, descriptions[i]).bind(2, static_cast<std::int64_t>(i)).run();
  });
  emit descriptionsChanged(0, static_cast<int>(count) - 1);
}

void MasterList::clear() {
  rows_.clear();
  save([](ProgramDatabase &db) { db.exec("DELETE FROM master_list"); });
  emit cleared();
}

}  // namespace trawlix

#include "moc_MasterList.cpp"
