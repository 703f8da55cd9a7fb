#pragma once

#include "platform/desktop/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace trawlix {

// The program's modal boxes as Qt message boxes, input and file dialogs, each opened over the
// window the user is working in.
class WidgetDialogs : public Dialogs {
public:
  // The window boxes fall back to (the main window) when none of the program's windows is
  // active; before the main window exists they stand alone.
  void setParent(QWidget *parent) { parent_ = parent; }
  // The window a box opens over: the program's active modal window, else its active window,
  // else the fallback. A box is transient for it, so the window manager stacks the box above it
  // (and above the other tool windows of the main window), never under one of them.
  QWidget *boxParent() const;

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
