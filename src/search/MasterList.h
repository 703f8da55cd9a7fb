#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace trawlix {

class ProgramDatabase;

// One page on the master list: what the user chose to keep, with a description of their own.
struct MasterListRow {
  std::string title;
  std::string url;
  std::string description;

  bool operator==(const MasterListRow &) const = default;
};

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

  // Appends a page with an empty description. Never asks and never fails.
  void AddToMasterList(const std::string &title, const std::string &url);
  // Replaces the description of row index (from 0); an index outside the list does nothing.
  void setDescription(int index, const std::string &description);
  // Replaces every row's description, one per row in order.
  void setDescriptions(const std::vector<std::string> &descriptions);
  // Removes every row.
  void clear();

signals:
  void rowAdded(int index);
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
