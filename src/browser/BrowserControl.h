#pragma once

#include "platform/archive/DocumentSnapshot.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWebEngineLoadingInfo;
class QWebEngineUrlRequestInterceptor;

namespace trawlix {

class BrowserPage;
class BrowserControl;

// A page's request for a new window. A handler of NewWindow2 that sets target sends the new window
// there; left empty, the window opens as a browser window of its own.
struct NewWindowRequest {
  BrowserControl *target = nullptr;
};

// Told of every page a browser control has finished loading at the top level, so the program can
// keep its history of visited pages in one place; each control is given it when created. A
// QObject, so that a control that outlives it (a window a page opened) stops reporting to it.
class PageVisitRecorder : public QObject {
public:
  using QObject::QObject;
  // url fully encoded; title empty when the page has none; lastModified as the document says it
  // (empty when there is no HTML document).
  virtual void pageVisited(const std::string &url, const std::string &title,
                           const std::string &lastModified) = 0;
};

// The program's web-browser control over Qt WebEngine: the operations, properties and events every
// window's browser uses. Addresses and texts are UTF-8. Loading is asynchronous; its effects arrive
// as the events, which fire for frames inside a page as for the page itself.
class BrowserControl : public QWidget {
  Q_OBJECT
public:
  // profile nullptr: the program's shared profile. visits: told of every page this control, and
  // each window its pages open, loads at the top level, for as long as it exists; nullptr records
  // nothing.
  explicit BrowserControl(QWidget *parent = nullptr, QWebEngineProfile *profile = nullptr,
                          PageVisitRecorder *visits = nullptr);
  ~BrowserControl() override;

  // Starts loading address and returns at once. The address goes to the engine unchanged.
  // False, with nothing started, for the empty address. A malformed address ("http://[bad")
  // navigates to an error page that says so, under that address.
  bool Navigate(const std::string &address);
  // Move in this control's history; false when there is no earlier or later page.
  bool GoBack();
  bool GoForward();
  void GoHome();
  void Refresh2();
  void Stop();

  // The current address, fully encoded ("a%20b.html", as a web server reads it); empty before
  // the first navigation.
  std::string LocationURL() const;
  // The current title; the address, or the file's path, when the page has none.
  std::string LocationName() const;
  // The loaded HTML document as of the last completed navigation or refresh; nullptr while
  // nothing, or nothing that is HTML, is loaded.
  const DocumentSnapshot *Document() const;

  // Takes a fresh snapshot of the document (the selection and scripts change it after loading)
  // and waits for it, keeping windows painting. Returns Document().
  const DocumentSnapshot *RefreshDocument();
  // Replaces the document with bytes of HTML, as a page with the address "about:blank".
  void LoadDocumentBytes(const std::string &html);
  // The document's markup as the engine serialises it; nullopt when nothing is loaded or the
  // engine does not answer.
  std::optional<std::string> SerializedDocument();

  void setHomePage(const std::string &address) { homePage_ = address; }
  const std::string &homePage() const { return homePage_; }
  // Whether pages may run scripts and load images (a sink for unwanted windows needs neither).
  void setActiveContent(bool enabled);
  // Whether pages may fetch anything from elsewhere: the web, files or frames. Off, a page shows
  // only what it carries itself, such as markup given as bytes.
  void setNetworkAllowed(bool allowed);

  // True from the start of a load until it ends.
  bool isLoading() const { return loading_; }
  // Whether the last navigation ended without a page (a download, a refused address): its
  // NavigateError follows its NavigateComplete2 and says where.
  bool endedWithoutPage() const { return endedWithoutPage_; }

  QWebEngineView *view() const { return view_; }
  BrowserPage *page() const { return page_; }

signals:
  void BeforeNavigate2(const std::string &url);
  void NavigateComplete2();
  void DownloadBegin();
  void DownloadComplete();
  void ProgressChange(int progress, int progressMax);
  void StatusTextChange(const std::string &text);
  void CommandStateChange(int command);
  void PropertyChange();
  void NewWindow2(trawlix::NewWindowRequest &request);
  // Navigate was called with an address that leads somewhere, before the engine starts the
  // load: emitted at once, so that a caller can tell that nothing was asked of the browser.
  void navigationRequested(const std::string &address);
  // A navigation of the page ended without showing anything: its address turned into a download
  // or the engine refused it. Fires after its DownloadComplete and NavigateComplete2 (with no
  // document), with the address in the form a person reads.
  void NavigateError(const std::string &url);
  // A page has loaded at the top level (a visit, as the visit recorder hears of it); fires just
  // before that load's NavigateComplete2, with Document() already the page's.
  void pageVisited();

private:
  void attachPage(BrowserPage *page);
  void showContextMenu(const QPoint &at);
  void onLoadingChanged(const QWebEngineLoadingInfo &info);
  // topLevel: the page itself has loaded (not one of its frames), which is a visit.
  void completeNavigation(bool topLevel = false);
  void endWithoutPage(const std::string &url);
  void showInvalidAddress(const std::string &address);
  void updateSelection();
  QWebEnginePage *openNewWindow();
  QWebEnginePage *takeNewWindow();
  // Runs the snapshot script; done gets nullopt when the page is gone or the answer is stale.
  void snapshot(std::function<void(std::optional<DocumentSnapshot>)> done);
  template <typename T> std::optional<T> waitFor(std::function<void(std::function<void(T)>)> start);

  QWebEngineProfile *profile_;
  QPointer<PageVisitRecorder> visits_;
  QWebEngineView *view_;
  BrowserPage *page_ = nullptr;
  std::optional<DocumentSnapshot> document_;
  std::string homePage_ = "about:blank";
  bool activeContent_ = true;
  bool networkAllowed_ = true;
  QWebEngineUrlRequestInterceptor *localOnly_ = nullptr;
  bool loading_ = false;
  bool bytesLoaded_ = false;
  bool stopRequested_ = false;  // the load under way ends because Stop asked for it
  bool endedWithoutPage_ = false;
  // The malformed address whose error page is on view; the page itself is markup given as bytes.
  std::optional<std::string> invalidAddress_;
};

}  // namespace trawlix
