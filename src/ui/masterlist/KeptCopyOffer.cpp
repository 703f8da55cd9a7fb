/*
 * Sorts failed loads into lost pages and other outcomes. For each finished load of the browser's
 * page that fails as a lost page, it asks the master list panel, one event-loop turn later, to
 * offer the copy it keeps.
 */
#include "ui/masterlist/KeptCopyOffer.h"

#include "browser/BrowserControl.h"
#include "browser/BrowserPage.h"
#include "ui/masterlist/MasterListPanel.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>

namespace trawlix {

namespace {
// Chromium's network error codes for a host that is not there and for no network at all.
constexpr int kNameNotResolved = -105;
constexpr int kInternetDisconnected = -106;
constexpr int kNameResolutionFailed = -137;
}  // namespace

std::string LostPageReason(int domain, int code) {
  if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
    if (code == 404) return "404 Not Found";
    if (code == 410) return "410 Gone";
    // Any other HTTP status, 500 included, does not count as a lost page.
    return {};
  }
  if (domain == QWebEngineLoadingInfo::ConnectionErrorDomain) {
    if (code == kNameNotResolved || code == kNameResolutionFailed) return "no such host";
    if (code == kInternetDisconnected) return "no connection to the network";
  }
  return {};
}

void OfferKeptCopiesOnFailedLoads(BrowserControl &browser, MasterListPanel &panel) {
  QPointer<MasterListPanel> guarded(&panel);
  QObject::connect(browser.page(), &QWebEnginePage::loadingChanged, &panel,
                   [guarded](const QWebEngineLoadingInfo &info) {
    // Only finished loads pass this check; the error domain and code decide the rest, not the
    // status.
    if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
        info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
      return;
    const std::string why = LostPageReason(info.errorDomain(), info.errorCode());
    if (why.empty()) return;
    const std::string url = info.url().toString(QUrl::FullyEncoded).toStdString();
    // The box waits until the engine's report has run its course.
    QTimer::singleShot(0, guarded, [guarded, url, why] {
      if (guarded) guarded->offerKeptCopy(url, why);
    });
  });
}

}  // namespace trawlix
