#pragma once

#include "platform/net/LocalServiceHttp.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>

namespace trawlix {

// How far the local search service has come with building its index.
struct IndexBuildProgress {
  bool building = false;
  std::int64_t done = 0;   // documents indexed so far
  std::int64_t total = 0;  // documents it expects in all; 0 while it does not know yet
  bool operator==(const IndexBuildProgress &) const = default;
};

// The service's answer to /index-status ({"building":B,"done":N,"total":M}); nullopt when it is
// not that.
std::optional<IndexBuildProgress> ParseIndexStatus(const std::string &json);

// The line the main window shows while the index is built, in the user's locale
// ("Building the local search index: 1,200 of about 5,000 documents"); empty when it is not.
std::string IndexBuildingText(const IndexBuildProgress &progress);

// Asks the program's own search service now and then how far it has come with its index, and
// tells when that changes. A fresh service indexes the system's documentation for a minute or two,
// and searches meanwhile find little: the user is told why. Each question runs off the calling
// thread (a loopback request of a few milliseconds, bounded by a short time-out); the asking
// stops once the service says it is done, and starts again with watch().
class IndexBuildWatcher : public QObject {
  Q_OBJECT
public:
  explicit IndexBuildWatcher(QObject *parent = nullptr,
                             std::chrono::milliseconds interval = std::chrono::seconds(2));
  // Waits for a question still under way (a second or two at most).
  ~IndexBuildWatcher() override;

  // Asks service from now on; nullopt: there is no service of ours, nothing is asked.
  void watch(std::optional<OwnSearchService> service);
  // What the service said last; not building before it said anything.
  const IndexBuildProgress &progress() const { return progress_; }

signals:
  void progressChanged(const trawlix::IndexBuildProgress &progress);

private:
  void ask();
  void answered(std::uint64_t generation, std::optional<IndexBuildProgress> progress);

  QTimer timer_;
  std::optional<OwnSearchService> service_;
  std::future<void> question_;
  std::uint64_t generation_ = 0;  // which watch() a question belongs to
  IndexBuildProgress progress_;
};

}  // namespace trawlix
