#pragma once

#include "platform/desktop/Dialogs.h"
#include "platform/archive/DocumentSnapshot.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QToolButton;
class QUrl;
class QWebEngineProfile;

namespace trawlix {

class BrowserControl;
class PageVisitRecorder;

// What the images window needs of the program around it.
struct ImagesContext {
  Dialogs &dialogs;
  std::string programDir;  // with a trailing separator: the picture page lives there
  // The main pane's address and its HTML document (nullptr when it holds none).
  std::function<std::string()> pageAddress;
  std::function<const DocumentSnapshot *()> pageDocument;
  // Waits for a blocking job (the archive's fetch) while the windows keep painting.
  std::function<void(const std::function<void()> &)> runBlocking;
  QWebEngineProfile *browserProfile = nullptr;  // nullptr: the program's shared profile
  // Told of the pages the window's browsers load, as every browser of the program tells it;
  // nullptr: they are not recorded.
  PageVisitRecorder *visits = nullptr;
};

// The images window: the pictures of the page in the main pane, their addresses, one page that
// shows them all, and a large preview to step through them. Modal; created once and reused, so
// its lists keep their contents between openings.
class TImagesForm : public QDialog {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Images";
  static constexpr const char *kNoImages = "No images on this page!";
  static constexpr const char *kNoDocument = "TheDoc is not assigned!";

  explicit TImagesForm(ImagesContext context, QWidget *parent = nullptr);
  ~TImagesForm() override;

  // Refills the window from the main pane's page; runs every time the window opens.
  void FormActivate();
  // Writes the picture page from the corrected list and shows it in the preview.
  void MakeHTMLButtonClick();
  void MakeMHTfileButtonClick();
  void PictureSliderChange(int position);
  void CorrectedUrlsListboxClick();
  void GoToUrlButtonClick();
  void LeftArrowClick();
  void RightArrowClick();
  void UrlsOnPageListClick();
  void CloseButtonClick();
  void PreviewBrowserNavigateComplete2();
  // The preview's address changed: a move within the page it shows counts as arrived.
  void PreviewBrowserUrlChanged(const QUrl &url);
  void UpdateRootstringLabel();

  const std::string &pictureFile() const { return pictureFile_; }
  // The addresses the corrected list stands for, in order (the list may show them shortened).
  const std::vector<std::string> &correctedUrls() const { return corrected_; }

signals:
  // The window has refilled itself from the page (or found nothing to fill in).
  void activated();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void buildControls();
  void fillLists(const DocumentSnapshot &document);
  // Replaces a list's lines with texts, each shown in its label form.
  static void fillList(QListWidget *list, const std::vector<std::string> &texts);
  void openInPreview(const std::string &address);

  ImagesContext context_;
  std::string pictureFile_;      // mylinks.htm in the program's folder, formed once
  FileDialogState saveDialog_;   // this window's own save dialog for archives
  std::vector<std::string> corrected_;   // what CorrectedUrlsListbox stands for
  std::vector<std::string> pageList_;    // what UrlsOnPageList shows: link addresses, then image tags
  std::vector<std::string> pageTargets_; // the address each page-list entry opens
  std::vector<std::string> HTMLMemo;     // the lines of the picture page, as last made
  std::string previewAddress_;           // what CurrentUrlLabel names, whole

  // Count of images on the page.
  QLabel *ImagesCountLabel = nullptr;
  // Count of links on the page.
  QLabel *LinksCountLabel = nullptr;
  // The page's address.
  QLabel *CurrentLinkLabel = nullptr;
  // The first image's address.
  QLabel *CurrentImagePathLabel = nullptr;
  // The first image's title attribute.
  QLabel *PictureTitleLabel = nullptr;
  // The first image's id attribute.
  QLabel *PictureIDLabel = nullptr;
  // Small browser that opens the page itself, as a reminder of where the pictures come from.
  BrowserControl *TinyBrowser = nullptr;
  // Writes the picture page again and shows it in the preview.
  QPushButton *MakeHTMLButton = nullptr;
  // Saves what the preview shows as an MHT web archive.
  QPushButton *MakeMHTfileButton = nullptr;
  // Steps back through the hidden page list (wrapping) and opens the entry.
  QToolButton *LeftArrow = nullptr;
  // Steps forward through the hidden page list (wrapping) and opens the entry.
  QToolButton *RightArrow = nullptr;
  // The image addresses the user sees and clicks; it covers the page list.
  QListWidget *CorrectedUrlsListbox = nullptr;
  // Links then image tags of the page, under the corrected list; reached through the arrows only.
  QListWidget *UrlsOnPageList = nullptr;
  // Any address to open in the preview.
  QLineEdit *UrlEdit = nullptr;
  // Opens UrlEdit's text in the preview.
  QPushButton *GoToUrlButton = nullptr;
  // Large browser that shows the picture page or one picture.
  BrowserControl *PreviewBrowser = nullptr;
  // One position per picture; moving it shows that picture.
  QSlider *PictureSlider = nullptr;
  // The address the preview opened last.
  QLabel *CurrentUrlLabel = nullptr;
  // The base of that address.
  QLabel *RootStringLabel = nullptr;
  // Closes the window.
  QPushButton *CloseButton = nullptr;
};

// The main window's "Images" command: with no HTML document in the pane it says so; otherwise it
// opens the window modally.
void OpenImagesWindow(TImagesForm &form, Dialogs &dialogs, const DocumentSnapshot *document);

}  // namespace trawlix
