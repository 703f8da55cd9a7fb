/*
 * Implements the program's modal boxes with Qt dialogs, each built on the stack, run with exec()
 * and opened over the window boxParent() picks. Message texts pass through DisplayText so that
 * carriage-return line breaks show, and message boxes use plain text so that markup is shown as
 * written. File choices share one helper that reads and updates a FileDialogState. Font and colour
 * choices turn the program's plain values into Qt's and back, and return false with their argument
 * unchanged when the user cancels.
 */
#include "ui/widgets/WidgetDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace trawlix {

// Both replacements are needed: "\r\n" gives one line feed, and a lone "\r" left after that gives
// another.
QString DisplayText(const std::string &text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // This must run second: done first, "a\r\nb" would become "a\n\nb", two line breaks.
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QWidget *WidgetDialogs::boxParent() const {
  // A window that is being hidden may still count as active until the window system says
  // otherwise; a box over it would have nothing to stand on.
  for (QWidget *window : {QApplication::activeModalWidget(), QApplication::activeWindow()}) {
    // Popup windows such as open menus are skipped, and the loop falls through to the next
    // candidate.
    if (window != nullptr && window->isVisible() && window->windowType() != Qt::Popup)
      return window;
  }
  // parent_ is a QPointer, so a fallback window that was deleted gives nullptr and the box stands
  // alone.
  return parent_;
}

// An empty cause adds no detail section, so this is a plain box with an OK button.
void WidgetDialogs::showMessage(const std::string &text) { showFailure(text, {}); }

void WidgetDialogs::showFailure(const std::string &text, const std::string &cause) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Trawlix"), DisplayText(text),
                  QMessageBox::Ok, boxParent());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setTextFormat(Qt::PlainText);
  // The cause goes into the details section, which QMessageBox keeps folded behind its details
  // button.
  if (!cause.empty()) box.setDetailedText(DisplayText(cause));
  box.exec();
}

void WidgetDialogs::showError(const std::string &text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Trawlix"), DisplayText(text),
                  QMessageBox::Ok, boxParent());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool WidgetDialogs::confirm(const std::string &question) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Trawlix"), DisplayText(question),
                  QMessageBox::Yes | QMessageBox::No, boxParent());
  box.setTextFormat(Qt::PlainText);
  // Any way of closing other than Yes, including Escape or the close box, gives false.
  return box.exec() == QMessageBox::Yes;
}

// value is both the text shown at the start and the answer on OK; on cancel it stays unchanged and
// false is returned.
bool WidgetDialogs::inputBox(const std::string &caption, const std::string &prompt,
                             std::string &value, bool masked) {
  QInputDialog dialog(boxParent());
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setLabelText(DisplayText(prompt));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  dialog.setTextValue(QString::fromStdString(value));
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.textValue().toStdString();
  return true;
}

}  // namespace trawlix

namespace trawlix {

namespace {

// The dialog itself never asks about overwriting. An empty or unaccepted selection returns false
// with state unchanged.
bool chooseFile(QWidget *parent, FileDialogState &state, QFileDialog::AcceptMode mode,
                QFileDialog::FileMode files = QFileDialog::AnyFile) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(files);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // A name chosen earlier carries its folder, and the dialog opens there; a bare name is shown in
  // the start folder.
  const QFileInfo name(QString::fromStdString(state.fileName));
  dialog.setDirectory(!state.fileName.empty() && name.isAbsolute()
                          ? name.absolutePath()
                          : QString::fromStdString(state.initialDir));
  // Only the name part is selected, because the folder was already set above.
  if (!state.fileName.empty()) dialog.selectFile(name.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // On Windows, for example, "C:/a/b.txt" is stored as "C:\a\b.txt".
  state.fileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst()).toStdString();
  return true;
}

}  // namespace

bool WidgetDialogs::chooseSaveFile(FileDialogState &state) {
  return chooseFile(boxParent(), state, QFileDialog::AcceptSave);
}

bool WidgetDialogs::chooseOpenFile(FileDialogState &state) {
  return chooseFile(boxParent(), state, QFileDialog::AcceptOpen);
}

bool WidgetDialogs::chooseExistingFile(FileDialogState &state) {
  return chooseFile(boxParent(), state, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

bool WidgetDialogs::chooseFont(FontChoice &font) {
  QFont shown(QString::fromStdString(font.family));
  // A size of 0 or below keeps the family's default size.
  if (font.pointSize > 0) shown.setPointSizeF(font.pointSize);
  shown.setBold(font.bold);
  shown.setItalic(font.italic);
  shown.setUnderline(font.underline);
  shown.setStrikeOut(font.strikeOut);
  QFontDialog dialog(shown, boxParent());
  if (dialog.exec() != QDialog::Accepted) return false;
  const QFont chosen = dialog.selectedFont();
  font.family = chosen.family().toStdString();
  // A font sized in pixels reports pointSizeF() as -1, so the earlier size is kept.
  font.pointSize = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : font.pointSize;
  font.bold = chosen.bold();
  font.italic = chosen.italic();
  font.underline = chosen.underline();
  font.strikeOut = chosen.strikeOut();
  return true;
}

bool WidgetDialogs::chooseColor(std::uint32_t &rgb) {
  QColorDialog dialog(QColor::fromRgb(rgb), boxParent());
  if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid()) return false;
  // rgb() is 0xAARRGGBB and the mask drops the alpha: opaque red 0xFFFF0000 gives 0xFF0000.
  rgb = dialog.selectedColor().rgb() & 0xFFFFFFu;
  return true;
}

}  // namespace trawlix
