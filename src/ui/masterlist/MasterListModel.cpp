/*
 * Presents MasterList as a read-only table of four columns with a heading row on top. Each page
 * row is read straight from the list. The model keeps its own count, pages_, in step through the
 * list's signals, and wraps each change in the begin and end calls that Qt views need.
 */
#include "ui/masterlist/MasterListModel.h"

#include "search/MasterList.h"

#include <QDateTime>

namespace trawlix {

namespace {
const char *const kHeadings[] = {"LINK TITLE", "LINK URL", "DESCRIPTION", "KEPT COPY"};
}  // namespace

MasterListModel::MasterListModel(MasterList &list, QObject *parent)
    : QAbstractTableModel(parent), list_(list), pages_(list.size()) {
  connect(&list_, &MasterList::rowAdded, this, &MasterListModel::onRowAdded);
  connect(&list_, &MasterList::descriptionsChanged, this, &MasterListModel::onDescriptionsChanged);
  connect(&list_, &MasterList::cleared, this, &MasterListModel::onCleared);
  connect(&list_, &MasterList::rowsImported, this, &MasterListModel::onRowsImported);
  connect(&list_, &MasterList::rowRemoved, this, &MasterListModel::onRowRemoved);
  connect(&list_, &MasterList::keptCopyChanged, this, &MasterListModel::onKeptCopyChanged);
}

int MasterListModel::rowCount(const QModelIndex &parent) const {
  // One more than pages_ for the heading row: 3 pages give 4 rows.
  return parent.isValid() ? 0 : pages_ + 1;
}

int MasterListModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : 4;
}

QVariant MasterListModel::data(const QModelIndex &index, int role) const {
  // Grid row k shows list row k - 1, and rows past pages_ return nothing.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() > pages_) return {};
  if (index.row() == 0) return QString::fromLatin1(kHeadings[index.column()]);
  const MasterListRow &row = list_.rows()[static_cast<size_t>(index.row() - 1)];
  if (index.column() == kKeptColumn)
    return row.keptAt > 0 ? QDateTime::fromSecsSinceEpoch(row.keptAt).toString(
                                QStringLiteral("yyyy-MM-dd hh:mm"))
                          : QString();
  const std::string &text =
      index.column() == 0 ? row.title : index.column() == 1 ? row.url : row.description;
  return QString::fromStdString(text);
}

Qt::ItemFlags MasterListModel::flags(const QModelIndex &index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void MasterListModel::onRowAdded(int index) {
  // With 4 pages shown and the new page at index 4, grid rows 5 to 5 are inserted and pages_
  // becomes 5.
  beginInsertRows(QModelIndex(), pages_ + 1, index + 1);
  pages_ = index + 1;
  endInsertRows();
}

void MasterListModel::onDescriptionsChanged(int first, int last) {
  emit dataChanged(this->index(first + 1, 2), this->index(last + 1, 2));
}

void MasterListModel::onRowsImported(int first, int last) {
  // List rows first to last become grid rows first + 1 to last + 1.
  beginInsertRows(QModelIndex(), first + 1, last + 1);
  pages_ = last + 1;
  endInsertRows();
}

void MasterListModel::onRowRemoved(int index) {
  beginRemoveRows(QModelIndex(), index + 1, index + 1);
  --pages_;
  endRemoveRows();
}

void MasterListModel::onKeptCopyChanged(int index) {
  emit dataChanged(this->index(index + 1, kKeptColumn), this->index(index + 1, kKeptColumn));
}

void MasterListModel::onCleared() {
  beginResetModel();
  // A reset rather than row removals, so views drop every page in one step.
  pages_ = 0;
  endResetModel();
}

}  // namespace trawlix

#include "moc_MasterListModel.cpp"
