/*
 * Serves the history grid's rows to a Qt view as a flat, read-only table of five text columns. The
 * window either replaces every row or appends a batch, and each change is wrapped in the matching
 * begin and end notifications so the view updates. text reads one cell and returns an empty string
 * outside the grid.
 */
#include "ui/history/HistoryTableModel.h"

namespace trawlix {

HistoryTableModel::HistoryTableModel(int blankRows, QObject *parent)
    : QAbstractTableModel(parent), rows_(static_cast<std::size_t>(blankRows)) {}

int HistoryTableModel::rowCount(const QModelIndex &parent) const {
  // This is a flat table: any valid parent has no children, so only the root reports rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const {
  // The tooltip gives the same text as the cell, so a title too long for its column can be read
  // whole.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  return text(index.row(), index.column());
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kColumns) return {};
  return headings_[static_cast<std::size_t>(section)];
}

Qt::ItemFlags HistoryTableModel::flags(const QModelIndex &index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void HistoryTableModel::setHeadings(const Row &headings) {
  headings_ = headings;
  emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void HistoryTableModel::replaceRows(std::vector<Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void HistoryTableModel::appendRows(std::vector<Row> rows) {
  if (rows.empty()) return;
  const int first = rowCount();
  // Appending 500 rows to 500 existing rows reports rows 500 to 999 as inserted.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  endInsertRows();
}

QString HistoryTableModel::text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns) return {};
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

}  // namespace trawlix

#include "moc_HistoryTableModel.cpp"
