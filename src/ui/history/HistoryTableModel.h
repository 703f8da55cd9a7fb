#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace trawlix {

// The rows of the URL history grid: five texts each, and the headings, which the first listing
// writes. Rows are appended in batches so a long history shows while it is read; nothing is
// editable.
class HistoryTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kColumns = 5;
  using Row = std::array<QString, kColumns>;

  // blankRows empty rows under empty headings, as the grid shows before its first listing.
  explicit HistoryTableModel(int blankRows, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  void setHeadings(const Row &headings);
  // Replaces every row by rows.
  void replaceRows(std::vector<Row> rows);
  void appendRows(std::vector<Row> rows);
  // Column column of row row; empty outside the grid.
  QString text(int row, int column) const;

private:
  Row headings_;
  std::vector<Row> rows_;
};

}  // namespace trawlix
