#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace trawlix {

class SettingsStore;

// The dialog where the user chooses the web search engines (SearXNG, YaCy, OpenSearch) that the
// local search service asks besides the local index: it edits a copy of the list and stores it
// in the settings (SearchService/Sources) only on OK.
class SearchSourcesDialog : public QDialog {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Search Sources";
  static constexpr const char *kWhatGoesWhere =
      "The words you search for go to the sources listed here, and to no other. The pages you "
      "visit stay on this computer. With no source listed, searches stay on this computer.";
  static constexpr const char *kAlreadyListed = "That source is listed already.";
  static constexpr const char *kUnusableListed =
      "Remove the sources that cannot be used before OK.";

  explicit SearchSourcesDialog(SettingsStore &settings, QWidget *parent = nullptr);

  // The list as the dialog holds it now.
  std::vector<std::string> sources() const;
  // Whether OK stored a list other than the one the settings held.
  bool changed() const { return changed_; }

  void AddButtonClick();
  void RemoveButtonClick();
  void OkButtonClick();

private:
  // kUnusableListed with each listed source that cannot be used and why; empty when all can.
  std::string unusableText() const;
  // Says what is wrong, or nothing when text is empty.
  void showProblem(const std::string &text);
  void updateButtons();

  SettingsStore &settings_;
  std::vector<std::string> stored_;  // the list the settings held when the dialog opened
  bool changed_ = false;

  QLabel *WhatGoesWhereLabel = nullptr;  // where the queries go and what stays here
  QListWidget *SourcesList = nullptr;    // the sources, one "KIND:ADDRESS" a line
  QLabel *KindLabel = nullptr;           // "Kind:"
  QComboBox *KindBox = nullptr;          // the kind of the source to add
  QLabel *AddressLabel = nullptr;        // "Address:"
  QLineEdit *AddressEdit = nullptr;      // the address of the source to add
  QPushButton *AddButton = nullptr;      // adds kind and address to the list
  QPushButton *RemoveButton = nullptr;   // removes the selected source
  QLabel *ProblemLabel = nullptr;        // why the last entry or the list cannot be taken
  QPushButton *OkButton = nullptr;       // stores the list and closes
  QPushButton *CancelButton = nullptr;   // closes, storing nothing
};

}  // namespace trawlix
