#pragma once

#include "text/MasterListHtml.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace trawlix {

class Dialogs;

// The small dialog that asks for the title, heading size and heading colour of a page of links.
// One instance lives for the whole run, so each use starts with the values of the last.
class TGetPageDataForm : public QDialog {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Page Type:";
  static constexpr const char *kFramesNotImplemented = "Frames page not implemented yet!";

  TGetPageDataForm(Dialogs &dialogs, QWidget *parent = nullptr);

  // Shows the dialog modally and returns its values however it was closed.
  PageData ask();
  // The values the dialog holds now.
  PageData pageData() const;

  void OkayButtonClick();

private:
  void FramesPageButtonClick(bool checked);

  Dialogs &dialogs_;
  QLabel *TitleEditLabel = nullptr;         // "Page Title"
  QLineEdit *Edit1 = nullptr;               // the page's title, also its heading
  QLabel *TitleSizeLabel = nullptr;         // "Title Size"
  QSpinBox *TitleSizeSpinEdit = nullptr;    // the heading's HTML font size, 1 to 7
  QLabel *ColorLabel = nullptr;             // "Color"
  QComboBox *ColorEdit1 = nullptr;          // the heading's colour, named colours with swatches
  QGroupBox *PageTypeRadioGroup = nullptr;  // frames the kinds of page
  QRadioButton *Normal = nullptr;           // a plain page of links: the only kind made
  QRadioButton *FramesPageButton = nullptr; // a page with frames: shown, not offered
  QPushButton *OkayButton = nullptr;        // closes the dialog
};

}  // namespace trawlix
