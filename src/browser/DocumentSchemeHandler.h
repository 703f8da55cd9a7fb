#pragma once

#include "platform/net/LocalServiceHttp.h"

#include <QByteArray>
#include <QPointer>
#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace trawlix {

// Serves the port-free document addresses (trawlix-doc:?u=..., see DocumentAddress.h) to the
// browsers: each request is fetched from the user's own search service where it answers now, off
// the window's thread, within a size cap and a time-out. It is the one route by which the program's
// browsers reach the service's documents. A document that cannot be had (no service of ours, an
// error, no answer in time) gives a page that says why, never a load that hangs.
class DocumentSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
public:
  // The service keeps the first part of a file, or of a page read in the pane; a few megabytes
  // hold any of them with room to spare.
  static constexpr std::size_t kMaxDocumentBytes = 8u * 1024u * 1024u;
  static constexpr long kAnswerBudgetMs = 30000;

  // Makes the scheme known to the engine; call once before the QApplication is made.
  static void RegisterScheme();
  // Lets profile's pages open document addresses, through a handler owned by profile.
  static void InstallOn(QWebEngineProfile *profile);

  explicit DocumentSchemeHandler(QObject *parent = nullptr);
  // Ends the fetches under way at once and waits for their threads.
  ~DocumentSchemeHandler() override;

  void requestStarted(QWebEngineUrlRequestJob *job) override;

  // A document's markup as the pane shows it: with a policy in front that lets nothing of it
  // run, as the service's own sandbox did.
  static QByteArray GuardedHtml(const std::string &html);
  // The page shown in place of a document that cannot be had: the address and why.
  static QByteArray FailurePage(const std::string &address, const std::string &why);
  static constexpr const char *kFailureTitle = "Document not available";

private:
  struct Pending {
    QPointer<QWebEngineUrlRequestJob> job;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };
  void deliver(quint64 id, const std::string &address, const LocalServiceDocument &answer);

  QThreadPool pool_;
  quint64 nextId_ = 0;
  std::map<quint64, Pending> pending_;  // the requests being fetched, by number
};

}  // namespace trawlix
