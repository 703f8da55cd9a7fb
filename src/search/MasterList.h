#pragma once

#include "text/MasterListRow.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace trawlix {

class ProgramDatabase;

// The master list: the pages the user collects from every window, in the order they were added,
// duplicates and empty texts kept. Given the program's database it loads the rows stored there
// and saves every change at once, so nothing collected is lost when the program closes. Every
// window that adds a page calls AddToMasterList; the windows that show the list follow its signals.
class MasterList : public QObject {
  Q_OBJECT
public:
  // database nullptr: the list lives in memory only.
  explicit MasterList(ProgramDatabase *database = nullptr, QObject *parent = nullptr);

  const std::vector<MasterListRow> &rows() const { return rows_; }
  int size() const { return static_cast<int>(rows_.size()); }
  // Why the rows stored could not be read; empty when they could (or there is no database).
  const std::string &loadProblem() const { return loadProblem_; }

  // Appends a page with an empty description, stamped with the time and a fresh name for its kept
  // copy. Never asks and never fails.
  void AddToMasterList(const std::string &title, const std::string &url);
  // Removes row index (from 0); an index outside the list does nothing.
  void removeRow(int index);
  // Records that the copy named copyName was taken at keptAt (seconds since 1970; 0: there is
  // none any more). A name no row has any more (its row was removed meanwhile) does nothing.
  void setKeptCopy(const std::string &copyName, std::int64_t keptAt);
  // The row whose kept copy has this name; -1 when none has.
  int rowWithCopy(const std::string &copyName) const;

  // What an import did: rows added, and rows left out because their address is on the list
  // already or earlier in the same file.
  struct Imported {
    std::size_t added = 0;
    std::size_t duplicates = 0;
  };
  // Appends rows read from a file (title, address, description and the date they were added,
  // when known) all together: a failure to save leaves the list and the database as they were,
  // and throws DatabaseError. Each row gets a name for a kept copy, none taken yet. The rows are
  // taken over (moved in by a caller that no longer needs them), so a large import holds them once.
  Imported importRows(std::vector<MasterListRow> rows);
  // Replaces the description of row index (from 0); an index outside the list does nothing.
  void setDescription(int index, const std::string &description);
  // Replaces every row's description, one per row in order.
  void setDescriptions(const std::vector<std::string> &descriptions);
  // Removes every row.
  void clear();

signals:
  void rowAdded(int index);
  // Rows first to last were appended by an import; no copies are taken of them.
  void rowsImported(int first, int last);
  void rowRemoved(int index);
  void keptCopyChanged(int index);
  void descriptionsChanged(int first, int last);
  void cleared();
  // A change could not be saved: the message for the user. Sent once; from then on the list
  // goes on in memory only, so what is stored stays as it was before the failure.
  void saveFailed(const QString &message);

private:
  void load();
  // Runs a change against the database, if any; on a failure reports it and stops saving.
  template <typename Change> void save(Change change);

  std::vector<MasterListRow> rows_;
  ProgramDatabase *database_;
  std::string loadProblem_;
};

}  // namespace trawlix
