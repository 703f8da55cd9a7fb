#pragma once

#include "text/WordCulling.h"

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace trawlix {

// The culled-words list as a check list's model: one row per word, in word order, each with its
// check mark. A batch of new words goes in as one change of layout, so a view is never rebuilt
// word by word and keeps its selection while a culling adds words.
class CulledWordsModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;

  const CulledWordList &list() const { return list_; }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  void clear();
  void clearChecks();
  // Inserts word at its place, unchecked.
  void insert(const std::string &word);
  // Merges new words, in word order and distinct, in one change.
  void insertWords(std::vector<std::string> words);

private:
  CulledWordList list_;
};

}  // namespace trawlix
