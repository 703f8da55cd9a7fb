#include "browser/DocumentSchemeHandler.h"

#include "platform/net/DocumentAddress.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace trawlix {

namespace {

// Nothing in a document runs, loads plug-ins or frames, or sends a form: the service serves them
// in a sandbox for the same reason, and a header of that kind cannot be passed on from here.
constexpr const char *kGuard =
    "<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"script-src "
    "'none'; object-src 'none'; frame-src 'none'; worker-src 'none'; base-uri 'none'; "
    "form-action 'none'\">";

constexpr const char *kNoService =
    "It comes from Trawlix's local search service, which is not running now. The next search "
    "starts it again; then open the document once more.";

QString escaped(const std::string &text) { return QString::fromStdString(text).toHtmlEscaped(); }

void replyWith(QWebEngineUrlRequestJob *job, const QByteArray &type, const QByteArray &bytes) {
  // The engine reads the device on its own thread until the job is gone; the job owns it.
  auto *device = new QBuffer(job);
  device->setData(bytes);
  device->open(QIODevice::ReadOnly);
  job->reply(type, device);
}

}  // namespace

void DocumentSchemeHandler::RegisterScheme() {
  QWebEngineUrlScheme scheme(kDocumentScheme);
  // The address has no host or port: "trawlix-doc:?u=..." is kept exactly as it is written.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Like a local file: web pages may neither load nor open it, and a document has an origin of
  // its own that shares nothing with another.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::NoAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void DocumentSchemeHandler::InstallOn(QWebEngineProfile *profile) {
  // A scheme the engine was not told of before it started cannot be served; pages then report
  // the address as unknown, as any browser would.
  if (QWebEngineUrlScheme::schemeByName(kDocumentScheme).name().isEmpty()) return;
  profile->installUrlSchemeHandler(kDocumentScheme, new DocumentSchemeHandler(profile));
}

DocumentSchemeHandler::DocumentSchemeHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {
  pool_.setMaxThreadCount(4);
}

DocumentSchemeHandler::~DocumentSchemeHandler() {
  for (auto &[id, pending] : pending_) *pending.cancelled = true;
  pool_.waitForDone();
}

void DocumentSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
  const std::string address = job->requestUrl().toString(QUrl::FullyEncoded).toStdString();
  if (job->requestMethod() != QByteArrayLiteral("GET")) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const std::optional<std::string> key = DocumentKey(address);
  if (!key) {
    job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    return;
  }
  const std::optional<OwnSearchService> service = OwnDocumentService();
  if (!service) {
    replyWith(job, QByteArrayLiteral("text/html; charset=utf-8"), FailurePage(address, kNoService));
    return;
  }
  const quint64 id = ++nextId_;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  pending_[id] = {job, cancelled};
  // A page left before its document came needs the fetch no more.
  connect(job, &QObject::destroyed, this, [cancelled] { *cancelled = true; });
  const std::string target = ServiceDocumentTarget(*key);
  pool_.start([this, id, address, service = *service, target, cancelled] {
    const LocalServiceDocument answer =
        LocalServiceGet(service, target, kMaxDocumentBytes, kAnswerBudgetMs, cancelled.get());
    // The destructor waits for this thread, so the handler takes the answer (or the event goes
    // with it).
    QMetaObject::invokeMethod(
        this, [this, id, address, answer] { deliver(id, address, answer); }, Qt::QueuedConnection);
  });
}

void DocumentSchemeHandler::deliver(quint64 id, const std::string &address,
                                    const LocalServiceDocument &answer) {
  const auto found = pending_.find(id);
  if (found == pending_.end()) return;
  const QPointer<QWebEngineUrlRequestJob> job = found->second.job;
  pending_.erase(found);
  if (job.isNull()) return;
  if (answer.status == 200) {
    const bool html = QByteArray::fromStdString(answer.contentType)
                          .trimmed()
                          .toLower()
                          .startsWith(QByteArrayLiteral("text/html"));
    // The service sends text or markup as UTF-8; anything else is shown as text, never run.
    if (html)
      replyWith(job, QByteArrayLiteral("text/html; charset=utf-8"), GuardedHtml(answer.body));
    else
      replyWith(job, QByteArrayLiteral("text/plain; charset=utf-8"),
                QByteArray::fromStdString(answer.body));
    return;
  }
  std::string why;
  if (answer.status == 404)
    why = "Trawlix's local search service does not hold this document (any more).";
  else if (answer.status == 0)
    why = "Trawlix's local search service did not answer: " + answer.failure + ".";
  else
    why = "Trawlix's local search service answered with status " + std::to_string(answer.status) +
          ".";
  replyWith(job, QByteArrayLiteral("text/html; charset=utf-8"), FailurePage(address, why));
}

QByteArray DocumentSchemeHandler::GuardedHtml(const std::string &html) {
  // The policy must come before anything of the document; after a leading document type, so
  // that the page keeps the rendering mode it asked for.
  std::size_t at = 0;
  if (html.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  while (at < html.size() && (html[at] == ' ' || html[at] == '\t' || html[at] == '\r' ||
                              html[at] == '\n'))
    ++at;
  const QByteArray start = QByteArray::fromStdString(html.substr(at, 9)).toLower();
  std::size_t insertAt = 0;
  if (start == QByteArrayLiteral("<!doctype")) {
    const std::size_t close = html.find('>', at);
    if (close != std::string::npos) insertAt = close + 1;
  }
  std::string guarded = html;
  guarded.insert(insertAt, kGuard);
  return QByteArray::fromStdString(guarded);
}

QByteArray DocumentSchemeHandler::FailurePage(const std::string &address, const std::string &why) {
  const QString page =
      QStringLiteral("<!DOCTYPE html><html><head>%1<title>%2</title></head><body><h2>%2</h2>"
                     "<p>The document <code>%3</code> cannot be shown.</p><p>%4</p></body></html>")
          .arg(QString::fromUtf8(kGuard), QString::fromUtf8(kFailureTitle), escaped(address),
               escaped(why));
  return page.toUtf8();
}

}  // namespace trawlix

#include "moc_DocumentSchemeHandler.cpp"
