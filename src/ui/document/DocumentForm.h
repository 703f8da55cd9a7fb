#pragma once

#include "platform/desktop/Dialogs.h"
#include "ui/ToolWindow.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListView;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;

namespace trawlix {

class CulledWordsModel;
class WordCuller;

// What the document window needs of the rest of the program: the page comes from the main pane,
// the common words from the program's state.
struct DocumentFormContext {
  ToolWindowContext tool;
  // Appends phrases to the search box's list of past phrases, then removes the duplicates.
  std::function<void(const std::vector<std::string> &)> addToSearchHistory;
  // Puts phrase into the search box and runs "Do Search".
  std::function<void(const std::string &)> searchFor;
};

// The document window: the text or markup of the page in the main pane, the distinct words culled
// from it less the common words, and the buzz words the user picks from them as new searches.
class TDocumentForm : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Current Document";
  static constexpr const char *kClearQuestion = "Do you want to CLEAR the culled words list first?";

  // Created hidden, above the main window. Loads the common-words file as it stands.
  explicit TDocumentForm(DocumentFormContext context);
  ~TDocumentForm() override;

  // Replaces the text with the main pane's plain text (strip) or markup; nothing without a page.
  void ShowDocumentSource(bool strip);
  // The next toggle shows the plain text again (a download of the main pane has completed).
  void ResetStripMode() { StripMode = false; }
  // Reloads the common words from the file, upper-cased, trimmed and sorted; a missing or
  // unreadable file leaves the list as it is. The main window does it at every activation.
  void ReloadCommonWords();

  // The main window's "Document" button: shows or hides the window, flipping DocShown.
  void DocumentButtonClick();
  // Shows the window without touching DocShown (the main window's "Source" button).
  void ShowWindow();
  bool docShown() const { return DocShown; }
  bool stripMode() const { return StripMode; }

  void InnerTextButtonClick();
  void SaveMemoButtonClick();
  void SubtractMostCommonButtonClick();
  void DocFormCloseButtonClick();
  void SearchSelected1Click();
  void CopyCheckedToBuzzWords1Click();
  void ClearChecks1Click();
  void CopyBuzzWordstoSearchList1Click();
  void ClearBuzzWords1Click();

signals:
  // DocShown changed: the main window's button reads "Hide Doc" when shown, "Show Doc" otherwise.
  void DocShownChanged(bool shown);
  // A culling has read all of its text and its words are all in the list.
  void CullingFinished();

protected:
  void changeEvent(QEvent *event) override;
  // The close box hides the window and leaves DocShown as it is.
  void closeEvent(QCloseEvent *event) override;

private:
  void FormActivate();
  void buildControls();
  void layOut();
  // Puts text into the memo: at once when it is short, otherwise piece by piece from a timer.
  void setSourceText(std::string text);
  void fillSlice();
  void endFill();
  // What culling and saving read: the memo's text as the user sees it and may have edited it.
  std::string memoText() const;
  void cullSlice();
  void finishCulling();
  bool confirm(const std::string &question);

  DocumentFormContext context_;
  bool StripMode = false;
  bool DocShown = false;

  // Title of the page text.
  QLabel *SourceLabel = nullptr;
  // The page's plain text or markup; the user may edit it, and culling reads what it holds.
  QPlainTextEdit *SourceMemo = nullptr;
  // Title of the culled words.
  QLabel *CulledWordsLabel = nullptr;
  // The distinct words of the text less the common words, in order, each with a check mark.
  QListView *CulledWords = nullptr;
  // Title of the common words.
  QLabel *CommonWordsLabel = nullptr;
  // The common words, which culling leaves out.
  QListView *CommonWords = nullptr;
  // Title of the buzz words.
  QLabel *BuzzWordsLabel = nullptr;
  // Words picked from the culled words, in the order picked, to become search phrases.
  QListWidget *BuzzWordsList = nullptr;
  // Switches the text between the page's plain text and its markup.
  QPushButton *InnerTextButton = nullptr;
  // Saves the text to a file.
  QPushButton *SaveMemoButton = nullptr;
  // Culls the words of the text into the culled words.
  QPushButton *SubtractMostCommonButton = nullptr;
  // Reserved for scoring the buzz words; it does nothing yet.
  QPushButton *HotScoreButton = nullptr;
  // Hides the window.
  QPushButton *DocFormCloseButton = nullptr;
  // The culled words' menu: search one word, collect the checked ones, clear the checks.
  QMenu *CulledWordsPopup = nullptr;
  QAction *SearchSelected1 = nullptr;
  QAction *CopyCheckedToBuzzWords1 = nullptr;
  QAction *ClearChecks1 = nullptr;
  // The buzz words' menu: into the search history, or cleared.
  QMenu *BuzzWordsPopup = nullptr;
  QAction *CopyBuzzWordstoSearchList1 = nullptr;
  QAction *ClearBuzzWords1 = nullptr;

  CulledWordsModel *culledModel_ = nullptr;
  QStringListModel *commonModel_ = nullptr;
  FileDialogState SaveDialog1;

  // The text last put into the memo. The memo shows it with very long lines broken, and fills
  // a large one piece by piece; until the user edits the memo, this is its text.
  std::string sourceText_;
  QString fillPending_;
  qsizetype fillAt_ = 0;
  QTimer fillTimer_;
  bool settingText_ = false;
  bool memoEdited_ = false;

  // The culling under way, if any, run in slices from a timer so that the window keeps working.
  std::unique_ptr<WordCuller> culler_;
  QTimer cullTimer_;
  QElapsedTimer sinceShown_;  // since the culled list last received words
  qint64 lastMergeMs_ = 0;
  // Set while one of this window's own modal boxes is open: coming back from it is not a
  // return to the window from elsewhere.
  int modalBoxes_ = 0;
  bool backFromModalBox_ = false;
};

}  // namespace trawlix
