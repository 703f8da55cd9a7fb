/*
 * Shows the program's message, error and text-input boxes as Qt dialogs, each modal on parent_.
 * Message and prompt text passes through DisplayText, so any line-end style shows as line breaks.
 */
#include "ui/WidgetDialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace trawlix {

QString DisplayText(const std::string &text) {
  QString shown = QString::fromStdString(text);
  // Pairs are replaced first, so a CR LF becomes one break rather than two.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

void WidgetDialogs::showMessage(const std::string &text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Trawlix"), DisplayText(text),
                  QMessageBox::Ok, parent_);
  // Plain text, so text containing tags is shown as written, not rendered.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void WidgetDialogs::showError(const std::string &text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Trawlix"), DisplayText(text),
                  QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool WidgetDialogs::inputBox(const std::string &caption, const std::string &prompt,
                             std::string &value, bool masked) {
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setLabelText(DisplayText(prompt));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  dialog.setTextValue(QString::fromStdString(value));
  // Cancelling returns false and leaves value as the caller passed it.
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.textValue().toStdString();
  return true;
}

}  // namespace trawlix
