/*
 * Presents a CulledWordList as a flat check list: row n is the list's nth entry, and only its
 * check mark can be edited. Changes to the list made through this model are announced to its
 * views. A single word is announced as one inserted row. A batch is announced as a layout change,
 * and its persistent indexes are moved to the rows the list reports.
 */
#include "ui/document/CulledWordsModel.h"

namespace trawlix {

int CulledWordsModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.size());
}

QVariant CulledWordsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const CulledWord &entry = list_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return QString::fromStdString(entry.word);
  if (role == Qt::CheckStateRole) return entry.checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool CulledWordsModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::CheckStateRole) return false;
  list_.setChecked(static_cast<std::size_t>(index.row()),
                   value.value<Qt::CheckState>() == Qt::Checked);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags CulledWordsModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void CulledWordsModel::clear() {
  beginResetModel();
  list_.clear();
  endResetModel();
}

void CulledWordsModel::clearChecks() {
  list_.clearChecks();
  // One dataChanged covers all rows; an empty list sends none, since rowCount() - 1 would be -1.
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

void CulledWordsModel::insert(const std::string &word) {
  // The row must be taken before the list changes, because beginInsertRows announces it ahead of
  // the insert.
  const int row = static_cast<int>(list_.placeOf(word));
  beginInsertRows({}, row, row);
  list_.insert(word);
  endInsertRows();
}

void CulledWordsModel::insertWords(std::vector<std::string> words) {
  if (words.empty()) return;
  emit layoutAboutToBeChanged();
  const std::vector<std::size_t> moved = list_.insertWords(std::move(words));
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  // moved maps each old row to its new one: with moved {0,2,3}, what was row 1 is now row 2.
  for (const QModelIndex &old : from)
    to.append(old.isValid() ? index(static_cast<int>(moved[static_cast<std::size_t>(old.row())]))
                            : old);
  changePersistentIndexList(from, to);
  emit layoutChanged();
}

}  // namespace trawlix

#include "moc_CulledWordsModel.cpp"
