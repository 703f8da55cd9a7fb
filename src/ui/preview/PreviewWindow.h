#pragma once

#include <QWidget>

#include <string>

class QPushButton;
class QToolButton;

namespace trawlix {

class BrowserControl;
class TForm1;

// The preview window: a small second browser over the main window, where the user looks at a
// result, a link or a master-list page without leaving the page in the main pane.
class TPreviewForm : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Preview";

  // Created hidden, over main; it lives as long as the main window.
  explicit TPreviewForm(TForm1 &main);

  // Loads address into the preview and shows the window. PreviewActive is the caller's.
  void PreviewURL(const std::string &address);

  void LeftButtonClick();
  void RightButtonClick();
  void PreviewAddToMasterButtonClick();
  void StopButtonClick();
  void RefreshButtonClick();
  void CloseButtonClick();

  BrowserControl *PreviewBrowser = nullptr;
  QWidget *ButtonPanel = nullptr;
  QToolButton *LeftButton = nullptr;
  QToolButton *RightButton = nullptr;
  QPushButton *PreviewAddToMasterButton = nullptr;
  QPushButton *StopButton = nullptr;
  QPushButton *RefreshButton = nullptr;
  QPushButton *CloseButton = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  // The close box: the preview is no longer in use; the window is hidden, not destroyed.
  void closeEvent(QCloseEvent *event) override;

private:
  TForm1 &main_;
  bool placed_ = false;
};

}  // namespace trawlix
