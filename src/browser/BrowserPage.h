#pragma once

#include <QWebEnginePage>

#include <functional>

namespace trawlix {

// The web page behind every browser control. Its acceptNavigationRequest and createWindow are the
// only places where navigations and new windows pass, so the control's events come from here.
class BrowserPage : public QWebEnginePage {
  Q_OBJECT
public:
  BrowserPage(QWebEngineProfile *profile, QObject *parent);

  // Who receives a page's request for a new window; nullptr from it refuses the window.
  std::function<QWebEnginePage *(WebWindowType)> windowFactory;
  // A page that shows only what it carries: it may not go to another address or open windows.
  bool localOnly = false;

  // Whether an address is carried by the page itself (markup given as bytes, a blank page).
  static bool IsCarried(const QUrl &url);
  // Whether a page at from may lead its frames or itself to to by its own doing (a link, a form,
  // a script, a redirect): a document of the local search service is the user's, so only the
  // program and the user's own local pages may open one, never a page from the web.
  static bool MayLeadTo(const QUrl &from, const QUrl &to);

signals:
  // Every navigation of the page or one of its frames, before it starts; not the redirects a
  // server answers with, which belong to the navigation they end.
  void navigationRequested(const QUrl &url, bool isMainFrame);
  // A frame inside the page has finished loading.
  void frameLoaded(const QUrl &url);

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage *createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                int lineNumber, const QString &sourceID) override;

private:
  void installFrameWatcher();
};

}  // namespace trawlix
