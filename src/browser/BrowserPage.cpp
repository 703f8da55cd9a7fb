#include "browser/BrowserPage.h"

#include "platform/net/DocumentAddress.h"
#include "browser/PageScripts.h"

#include <QRandomGenerator>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace trawlix {

namespace {

// Frames report their end of loading through the console with this prefix. It is random for each
// run and lives only in an isolated world, so a page cannot forge the report.
const QString &frameMarker() {
  static const QString marker = QStringLiteral("trawlix-frame-%1:")
                                    .arg(QRandomGenerator::system()->generate64(), 16, 16,
                                         QLatin1Char('0'));
  return marker;
}

}  // namespace

BrowserPage::BrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent) {
  installFrameWatcher();
}

void BrowserPage::installFrameWatcher() {
  // The engine reports the end of loading for the top-level page only; the events of the program
  // fire for frames as well.
  QWebEngineScript watcher;
  watcher.setName(QStringLiteral("trawlix-frame-watcher"));
  watcher.setInjectionPoint(QWebEngineScript::DocumentReady);
  watcher.setWorldId(QWebEngineScript::ApplicationWorld);
  watcher.setRunsOnSubFrames(true);
  watcher.setSourceCode(PageScripts::FrameWatcher(frameMarker()));
  scripts().insert(watcher);
}

bool BrowserPage::IsCarried(const QUrl &url) {
  const QString scheme = url.scheme();
  return scheme == QLatin1String("data") || scheme == QLatin1String("about") ||
         scheme == QLatin1String("blob");
}

bool BrowserPage::MayLeadTo(const QUrl &from, const QUrl &to) {
  if (to.scheme() != QLatin1String(kDocumentScheme)) return true;
  const QString scheme = from.scheme();
  return scheme.isEmpty() || scheme == QLatin1String("file") ||
         scheme == QLatin1String(kDocumentScheme) || IsCarried(from);
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
  if (localOnly && !IsCarried(url)) return false;
  // What the program or the user asks for directly (an address, back and forward, reload) goes;
  // the engine would refuse a web page's own way to a document only after showing an error.
  const bool pagesOwnDoing = type == NavigationTypeLinkClicked ||
                             type == NavigationTypeFormSubmitted ||
                             type == NavigationTypeRedirect || type == NavigationTypeOther;
  if (pagesOwnDoing && !MayLeadTo(this->url(), url)) return false;
  // A server's redirect goes on with the navigation that led to it; it starts none of its own.
  if (type == NavigationTypeRedirect) return true;
  emit navigationRequested(url, isMainFrame);
  return true;
}

QWebEnginePage *BrowserPage::createWindow(WebWindowType type) {
  if (localOnly) return nullptr;
  return windowFactory ? windowFactory(type) : nullptr;
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                           int, const QString &) {
  // Pages' own console output is not the program's business.
  if (message.startsWith(frameMarker())) emit frameLoaded(QUrl(message.mid(frameMarker().size())));
}

}  // namespace trawlix

#include "moc_BrowserPage.cpp"
