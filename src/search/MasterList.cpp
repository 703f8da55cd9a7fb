#include "search/MasterList.h"

#include "platform/ProgramDatabase.h"

#include <algorithm>

namespace trawlix {

MasterList::MasterList(ProgramDatabase *database, QObject *parent)
    : QObject(parent), database_(database) {
  load();
}

void MasterList::load() {
  if (!database_) return;
  try {
    ProgramDatabase::Statement rows(
        *database_, "SELECT title, url, description FROM master_list ORDER BY position");
    while (rows.step()) rows_.push_back({rows.text(0), rows.text(1), rows.text(2)});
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
  rows_.push_back({title, url, std::string()});
  const int index = size() - 1;
  save([&](ProgramDatabase &db) {
    ProgramDatabase::Statement insert(
        db, "INSERT INTO master_list(position, title, url, description) VALUES(?, ?, ?, '')");
    insert.bind(1, std::int64_t{index}).bind(2, title).bind(3, url).run();
  });
  emit rowAdded(index);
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
