// The main window as the hub of a search and a page load: what a search shows on every window,
// what tool windows ask of the main pane, and the pane's events that reach beyond the pane.
#include "ui/main/MainWindow.h"

#include "platform/desktop/Dialogs.h"
#include "browser/BrowserControl.h"
#include "search/ResultView.h"
#include "text/Splitstring.h"
#include "text/StripHtml.h"
#include "ui/ProgramState.h"
#include "ui/document/DocumentForm.h"
#include "ui/main/BrowserPane.h"
#include "ui/main/SearchPanel.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/results/ResultsWindow.h"

namespace trawlix {

// --- The result on view -------------------------------------------------------------------------

void TForm1::showResultOnView(int n) {
  setWindowTitle(QString::fromStdString(ResultCaption(state_.store.entry(n))));
  ArrayListForm->ShowResults(n);
}

int TForm1::resultPosition() const { return searchPanel_->resultPosition(); }

void TForm1::setResultPosition(int n) { searchPanel_->setResultPosition(n); }

int TForm1::resultMinimum() const { return searchPanel_->resultMinimum(); }

int TForm1::resultMaximum() const { return searchPanel_->resultMaximum(); }

// --- The results window -------------------------------------------------------------------------

void TForm1::ShowArrayListButtonClick() {
  state_.ResultsShown = !state_.ResultsShown;
  if (!state_.ResultsShown) {
    ArrayListForm->close();
    return;
  }
  updateArrayListForm();
  // Once for the window about to appear and once after, as the page may have moved on.
  FillLinksList();
  ArrayListForm->show();
  FillLinksList();
}

void TForm1::LinksMenuItemClick() {
  ArrayListForm->show();
  if (!ArrayListForm->linksPanelShown()) ArrayListForm->PreviewLinkButtonClick();
}

void TForm1::FillLinksList() { ArrayListForm->FillLinksList(Webbrowser1().Document()); }

// --- The preview --------------------------------------------------------------------------------

void TForm1::PreviewURL(const std::string &address) {
  state_.PreviewActive = true;
  PreviewForm->PreviewURL(address);
}

void TForm1::closePreview() {
  state_.PreviewActive = false;
  PreviewForm->hide();
}

// --- The browser pane ---------------------------------------------------------------------------

BrowserControl &TForm1::Webbrowser1() { return browserPane_->pane(); }

void TForm1::NewWindow2(NewWindowRequest &request) { browserPane_->Webbrowser1NewWindow2(request); }

void TForm1::Webbrowser1NavigateComplete2() {
  searchPanel_->pageArrived();
  // A navigation that ended without a page is answered by one message that names the address
  // (NavigateError); the links list keeps what it had instead of adding a second box.
  if (!Webbrowser1().endedWithoutPage()) FillLinksList();
  if (ArrayListForm->holdsResults()) ArrayListForm->show();
  browserPane_->StopRedBlinkTimer();
  DocumentForm->ShowDocumentSource(true);
}

void TForm1::Webbrowser1StatusTextChange(const std::string &text) {
  // Only web addresses are followed, http and https alike.
  if (!IsWebAddress(text)) return;
  if (state_.PreviewActive && state_.QuickLinkMode) PreviewForm->followLink(text);
}

void TForm1::Webbrowser1NavigateError(const std::string &url) {
  showMessage(kPageNotShownMessage + url);
}

// --- The store's lists, shown on this window and the results window ---------------------------

// Line i stands for entry i of the store.
QStringList TForm1::resultLines() const {
  QStringList lines;
  lines.reserve(state_.store.ArrayCount());
  for (int i = 0; i < state_.store.ArrayCount(); ++i)
    lines.append(QString::fromStdString(state_.store.ResultLine(i)));
  return lines;
}

void TForm1::updateArrayListForm() { ArrayListForm->setResultLines(resultLines()); }

void TForm1::updateArrayListBox() { searchPanel_->setHiddenLines(resultLines()); }

void TForm1::clearResultLists() {
  searchPanel_->setHiddenLines({});
  ArrayListForm->clearResultLines();
}

void TForm1::selectFirstLink() { ArrayListForm->selectFirstLink(); }

void TForm1::navigate(const std::string &url) { Webbrowser1().Navigate(url); }

// --- What a search tells the user ---------------------------------------------------------------

void TForm1::browseURL(const std::string &url) {
  if (context_.browse) context_.browse(url);
}

void TForm1::showMessage(const std::string &text) { context_.dialogs.showMessage(text); }

void TForm1::showFailure(const std::string &text, const std::string &cause) {
  context_.dialogs.showFailure(text, cause);
}

}  // namespace trawlix
