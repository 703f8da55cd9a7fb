#pragma once

#include <QAbstractTableModel>

namespace trawlix {

class MasterList;

// The master list as the grid shows it: row 0 holds the headings, row k the k-th page (title,
// address, description, and when its kept copy was taken), as plain text that cannot be edited
// in place. Follows the list's
// signals, so a long list grows by one row per page added instead of being rebuilt.
class MasterListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kKeptColumn = 3;

  explicit MasterListModel(MasterList &list, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
  void onRowAdded(int index);
  void onDescriptionsChanged(int first, int last);
  void onCleared();
  void onRowsImported(int first, int last);
  void onRowRemoved(int index);
  void onKeptCopyChanged(int index);

  MasterList &list_;
  int pages_ = 0;  // the pages shown, which the list may be ahead of while a change is announced
};

}  // namespace trawlix
