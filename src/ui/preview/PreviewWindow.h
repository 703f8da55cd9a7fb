#pragma once

#include "ui/ToolWindow.h"

#include <QWidget>

#include <string>

class QPushButton;
class QToolButton;

namespace trawlix {

class BrowserControl;

// The preview window: a small second browser over the main window, where the user looks at a
// result, a link or a master-list page without leaving the page in the main pane.
class TPreviewForm : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Preview";

  // Created hidden, over the main window; it lives as long as the main window.
  explicit TPreviewForm(ToolWindowContext context);

  // Loads address into the preview and shows the window. PreviewActive is the caller's.
  void PreviewURL(const std::string &address);
  // Loads address into the preview without bringing the window up: a link under the pointer.
  void followLink(const std::string &address);

  void LeftButtonClick();
  void RightButtonClick();
  void PreviewAddToMasterButtonClick();
  void StopButtonClick();
  void RefreshButtonClick();
  void CloseButtonClick();

protected:
  void showEvent(QShowEvent *event) override;
  // The close box: the preview is no longer in use; the window is hidden, not destroyed.
  void closeEvent(QCloseEvent *event) override;

private:
  ToolWindowContext context_;

  BrowserControl *PreviewBrowser = nullptr;  // the preview's own browser
  QWidget *ButtonPanel = nullptr;            // the bar of buttons under the browser
  QToolButton *LeftButton = nullptr;         // back in the preview's history, quietly
  QToolButton *RightButton = nullptr;        // forward in the preview's history, quietly
  QPushButton *PreviewAddToMasterButton = nullptr;  // adds the previewed page to the master list
  QPushButton *StopButton = nullptr;                // stops the preview's load
  QPushButton *RefreshButton = nullptr;             // reloads the previewed page
  QPushButton *CloseButton = nullptr;  // hides the window; a preview in use goes on following
};

}  // namespace trawlix
