#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace trawlix {

// The program's modal boxes as Qt message boxes and input dialogs.
class WidgetDialogs : public Dialogs {
public:
  // Boxes are centred on the parent once there is one; before the main window exists they stand
  // alone.
  void setParent(QWidget *parent) { parent_ = parent; }

  void showMessage(const std::string &text) override;
  void showFailure(const std::string &text, const std::string &cause) override;
  void showError(const std::string &text) override;
  bool confirm(const std::string &question) override;
  bool inputBox(const std::string &caption, const std::string &prompt, std::string &value,
                bool masked) override;
  bool chooseSaveFile(FileDialogState &state) override;
  bool chooseOpenFile(FileDialogState &state) override;
  bool chooseExistingFile(FileDialogState &state) override;
  bool chooseFont(FontChoice &font) override;
  bool chooseColor(std::uint32_t &rgb) override;

private:
  QPointer<QWidget> parent_;
};

// Message texts use carriage returns for line breaks; Qt wants line feeds.
QString DisplayText(const std::string &text);

}  // namespace trawlix
