#include "browser/BrowserControl.h"

#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/PageScripts.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <utility>

namespace trawlix {

namespace {

// How long a read of the document may take before the program gives up on it.
constexpr int kDocumentReadTimeoutMs = 15000;

// The engine wants a URL; a typed address without a scheme ("example.org") means the web, and a
// file address is taken as the path it names, whatever characters the file name holds.
QUrl addressToUrl(const std::string &address) {
  const QString text = QString::fromStdString(address);
  if (text.startsWith(QStringLiteral("file://"))) {
    const QString path = text.mid(7);
    if (path.startsWith(QLatin1Char('/')) && QFileInfo::exists(path))
      return QUrl::fromLocalFile(path);
  }
  QUrl url(text, QUrl::TolerantMode);
  if (url.scheme().isEmpty()) url = QUrl::fromUserInput(text);
  return url;
}

// Lets a page have only what it carries itself: every request for a resource elsewhere (the
// web, files, the program's own resources) is refused.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo &info) override {
    if (!BrowserPage::IsCarried(info.requestUrl())) info.block(true);
  }
};

}  // namespace

BrowserControl::BrowserControl(QWidget *parent, QWebEngineProfile *profile,
                               PageVisitRecorder *visits)
    : QWidget(parent), profile_(profile ? profile : BrowserProfile::Shared()), visits_(visits),
      view_(new QWebEngineView(this)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  attachPage(new BrowserPage(profile_, this));
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this, &BrowserControl::showContextMenu);
}

void BrowserControl::showContextMenu(const QPoint &at) {
  // The engine's menu, less what leads nowhere here: its saves and downloads need a download
  // manager the program does not have, and its inspector a developer-tools window.
  QMenu *menu = view_->createStandardContextMenu();
  menu->setObjectName(QStringLiteral("BrowserContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const QWebEnginePage::WebAction unwanted :
       {QWebEnginePage::SavePage, QWebEnginePage::DownloadLinkToDisk,
        QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk,
        QWebEnginePage::InspectElement})
    menu->removeAction(page_->action(unwanted));
  // No separator may stand first, last or next to another once actions are gone.
  bool afterSeparator = true;
  QAction *lastSeparator = nullptr;
  for (QAction *action : menu->actions()) {
    if (!action->isSeparator()) {
      afterSeparator = false;
      lastSeparator = nullptr;
    } else if (afterSeparator) {
      menu->removeAction(action);
    } else {
      afterSeparator = true;
      lastSeparator = action;
    }
  }
  if (lastSeparator) menu->removeAction(lastSeparator);
  if (menu->actions().isEmpty()) {
    delete menu;
    return;
  }
  menu->popup(view_->mapToGlobal(at));
}

BrowserControl::~BrowserControl() {
  // The page goes before the view and the profile it belongs to.
  delete page_;
}

void BrowserControl::attachPage(BrowserPage *page) {
  page_ = page;
  page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, activeContent_);
  page_->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, activeContent_);
  page_->setUrlRequestInterceptor(networkAllowed_ ? nullptr : localOnly_);
  page_->localOnly = !networkAllowed_;
  view_->setPage(page_);

  connect(page_, &BrowserPage::navigationRequested, this, [this](const QUrl &url, bool) {
    // A document given as bytes arrives as a data address; it stands for about:blank.
    const bool bytes = bytesLoaded_ && url.scheme() == QLatin1String("data");
    // The error page of a malformed address is announced under that address, by Navigate.
    if (bytes && invalidAddress_) return;
    emit BeforeNavigate2(bytes ? std::string("about:blank") : url.toString().toStdString());
  });
  connect(page_, &QWebEnginePage::loadingChanged, this, &BrowserControl::onLoadingChanged);
  connect(page_, &QWebEnginePage::loadProgress, this,
          [this](int progress) { emit ProgressChange(progress, 100); });
  connect(page_, &QWebEnginePage::linkHovered, this,
          [this](const QString &url) { emit StatusTextChange(url.toStdString()); });
  connect(page_, &QWebEnginePage::selectionChanged, this, &BrowserControl::updateSelection);
  connect(page_, &QWebEnginePage::titleChanged, this, [this] { emit PropertyChange(); });
  connect(page_, &BrowserPage::frameLoaded, this, [this] { completeNavigation(); });
  connect(page_, &QWebEnginePage::windowCloseRequested, this, [this] {
    if (isWindow()) close();
  });
  page_->windowFactory = [this](QWebEnginePage::WebWindowType) -> QWebEnginePage * {
    NewWindowRequest request;
    emit NewWindow2(request);
    return request.target ? request.target->takeNewWindow() : openNewWindow();
  };
}

void BrowserControl::onLoadingChanged(const QWebEngineLoadingInfo &info) {
  switch (info.status()) {
  case QWebEngineLoadingInfo::LoadStartedStatus:
    loading_ = true;
    stopRequested_ = false;
    emit DownloadBegin();
    break;
  case QWebEngineLoadingInfo::LoadStoppedStatus: {
    // The engine may report one stopped load twice; a navigation ends once, so the windows
    // answer it once (a second report would even arrive inside the first one's message box).
    const bool wasLoading = std::exchange(loading_, false);
    if (!wasLoading) break;
    emit DownloadComplete();
    // A load stopped with Stop never arrives: nothing completes. Any other stop is a navigation
    // that the engine ended without a page (a download, a refused address); it ends here, or
    // the windows would wait for it for good.
    if (!stopRequested_) endWithoutPage(info.url().toString().toStdString());
    break;
  }
  case QWebEngineLoadingInfo::LoadSucceededStatus:
  case QWebEngineLoadingInfo::LoadFailedStatus:
    // A failed load shows the engine's error page, which arrives like any page; only a page that
    // really arrived counts as a visit.
    loading_ = false;
    emit DownloadComplete();
    completeNavigation(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    break;
  }
}

void BrowserControl::completeNavigation(bool topLevel) {
  snapshot([this, topLevel](std::optional<DocumentSnapshot> fresh) {
    document_ = std::move(fresh);
    endedWithoutPage_ = false;
    // The recorder may be gone while this control lives on (a window a page opened).
    PageVisitRecorder *visits = visits_.data();
    if (topLevel && visits != nullptr) {
      visits->pageVisited(LocationURL(), document_ ? document_->title : std::string(),
                          document_ ? document_->lastModified : std::string());
    }
    if (topLevel) emit pageVisited();
    emit NavigateComplete2();
  });
}

void BrowserControl::endWithoutPage(const std::string &url) {
  document_.reset();
  endedWithoutPage_ = true;
  emit NavigateComplete2();
  emit NavigateError(url);
}

void BrowserControl::snapshot(std::function<void(std::optional<DocumentSnapshot>)> done) {
  QPointer<BrowserControl> self(this);
  QPointer<BrowserPage> page(page_);
  page_->runJavaScript(PageScripts::Snapshot(),
                       QWebEngineScript::ApplicationWorld,
                       [self, page, done = std::move(done)](const QVariant &result) {
                         // The control or its page may be gone by the time the answer comes.
                         BrowserControl *control = self.data();
                         if (control == nullptr || page.isNull()) return;
                         if (control->page_ != page.data()) return;
                         done(SnapshotFromScriptResult(result));
                       });
}

void BrowserControl::updateSelection() {
  QPointer<BrowserControl> self(this);
  QPointer<BrowserPage> page(page_);
  page_->runJavaScript(PageScripts::SelectionType(), QWebEngineScript::ApplicationWorld,
                       [self, page](const QVariant &type) {
                         BrowserControl *control = self.data();
                         if (control == nullptr || page.isNull()) return;
                         if (control->page_ != page.data()) return;
                         if (control->document_)
                           control->document_->selectionType = type.toString().toStdString();
                         emit control->CommandStateChange(-1);
                       });
}

template <typename T>
std::optional<T> BrowserControl::waitFor(std::function<void(std::function<void(T)>)> start) {
  QEventLoop loop;
  std::optional<T> answer;
  QPointer<QEventLoop> guard(&loop);
  start([&answer, guard](T value) {
    if (!guard) return;
    answer = std::move(value);
    guard->quit();
  });
  if (!answer) {
    QTimer::singleShot(kDocumentReadTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return answer;
}

const DocumentSnapshot *BrowserControl::RefreshDocument() {
  auto fresh = waitFor<std::optional<DocumentSnapshot>>(
      [this](std::function<void(std::optional<DocumentSnapshot>)> reply) {
        snapshot(std::move(reply));
      });
  if (fresh) document_ = std::move(*fresh);
  return Document();
}

std::optional<std::string> BrowserControl::SerializedDocument() {
  if (!document_) return std::nullopt;
  QPointer<BrowserPage> page(page_);
  return waitFor<std::string>([page](std::function<void(std::string)> reply) {
    page->toHtml([reply = std::move(reply)](const QString &html) { reply(html.toStdString()); });
  });
}

const DocumentSnapshot *BrowserControl::Document() const {
  return document_ ? &*document_ : nullptr;
}

bool BrowserControl::Navigate(const std::string &address) {
  const QUrl url = addressToUrl(address);
  // An empty address leads nowhere; the engine would ignore it anyway.
  if (url.isEmpty()) return false;
  if (!url.isValid()) {
    showInvalidAddress(address);
    return true;
  }
  bytesLoaded_ = false;
  invalidAddress_.reset();
  emit navigationRequested(address);
  page_->load(url);
  return true;
}

void BrowserControl::showInvalidAddress(const std::string &address) {
  // The engine takes no address it cannot parse, so the control shows the error page a browser
  // would, and the navigation runs its course like any other.
  const QString shown = QString::fromStdString(address).toHtmlEscaped();
  emit BeforeNavigate2(address);
  bytesLoaded_ = true;
  invalidAddress_ = address;
  page_->setHtml(QStringLiteral("<!DOCTYPE html><html><head><title>Not a valid address</title>"
                                "</head><body><h2>Not a valid address</h2><p>The address "
                                "<code>%1</code> is not a valid web address.</p></body></html>")
                     .arg(shown),
                 QUrl(QStringLiteral("about:blank")));
}

void BrowserControl::LoadDocumentBytes(const std::string &html) {
  bytesLoaded_ = true;
  invalidAddress_.reset();
  page_->setHtml(QString::fromStdString(html), QUrl(QStringLiteral("about:blank")));
}

bool BrowserControl::GoBack() {
  if (!page_->history()->canGoBack()) return false;
  bytesLoaded_ = false;
  invalidAddress_.reset();
  page_->triggerAction(QWebEnginePage::Back);
  return true;
}

bool BrowserControl::GoForward() {
  if (!page_->history()->canGoForward()) return false;
  bytesLoaded_ = false;
  invalidAddress_.reset();
  page_->triggerAction(QWebEnginePage::Forward);
  return true;
}

void BrowserControl::GoHome() { Navigate(homePage_); }

void BrowserControl::Refresh2() { page_->triggerAction(QWebEnginePage::Reload); }

void BrowserControl::Stop() {
  stopRequested_ = true;
  page_->triggerAction(QWebEnginePage::Stop);
}

std::string BrowserControl::LocationURL() const {
  if (invalidAddress_) return *invalidAddress_;
  if (bytesLoaded_) return "about:blank";
  // Decoded, "a%20b.html" would become "a b.html", which no server knows by that name.
  return page_->url().toString(QUrl::FullyEncoded).toStdString();
}

std::string BrowserControl::LocationName() const {
  // The engine makes up a title from the address when a page has none; the document's own title
  // tells the two apart.
  if (document_ && !document_->title.empty()) return page_->title().toStdString();
  const QUrl url = page_->url();
  if (!bytesLoaded_ && url.isLocalFile()) return url.toLocalFile().toStdString();
  return LocationURL();
}

void BrowserControl::setActiveContent(bool enabled) {
  activeContent_ = enabled;
  page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
  page_->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, enabled);
}

void BrowserControl::setNetworkAllowed(bool allowed) {
  networkAllowed_ = allowed;
  if (!allowed && localOnly_ == nullptr) localOnly_ = new LocalOnlyInterceptor(this);
  page_->setUrlRequestInterceptor(allowed ? nullptr : localOnly_);
  page_->localOnly = !allowed;
}

QWebEnginePage *BrowserControl::takeNewWindow() {
  // The engine needs a fresh page for every new window. Only the latest is kept, so a page that
  // opens window after window into this control leaves one page behind, not hundreds.
  BrowserPage *old = page_;
  disconnect(old, nullptr, this, nullptr);
  old->windowFactory = nullptr;
  document_.reset();
  bytesLoaded_ = false;
  invalidAddress_.reset();
  attachPage(new BrowserPage(profile_, this));
  old->deleteLater();
  return page_;
}

QWebEnginePage *BrowserControl::openNewWindow() {
  // A window of its own, as a desktop browser opens one; it goes away when closed. Its visits
  // are recorded as the opener's are.
  auto *window = new BrowserControl(nullptr, profile_, visits_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QStringLiteral("Trawlix"));
  window->resize(800, 600);
  connect(window->page_, &QWebEnginePage::titleChanged, window,
          [window](const QString &title) { window->setWindowTitle(title); });
  window->show();
  return window->page_;
}

}  // namespace trawlix

#include "moc_BrowserControl.cpp"
