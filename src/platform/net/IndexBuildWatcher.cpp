#include "platform/net/IndexBuildWatcher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace trawlix {

namespace {
// A question must not keep the program waiting when it closes.
constexpr long kAnswerBudgetMs = 1500;
}  // namespace

std::optional<IndexBuildProgress> ParseIndexStatus(const std::string &json) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json));
  const QJsonObject object = document.object();
  const QJsonValue building = object.value(QStringLiteral("building"));
  const QJsonValue done = object.value(QStringLiteral("done"));
  const QJsonValue total = object.value(QStringLiteral("total"));
  if (!building.isBool() || !done.isDouble() || !total.isDouble()) return std::nullopt;
  IndexBuildProgress progress{building.toBool(), done.toInteger(-1), total.toInteger(-1)};
  if (progress.done < 0 || progress.total < 0) return std::nullopt;
  return progress;
}

std::string IndexBuildingText(const IndexBuildProgress &progress) {
  if (!progress.building) return {};
  const QLocale locale;
  QString text = QStringLiteral("Building the local search index: ") + locale.toString(progress.done);
  // The expected count grows while the service still walks the folders; below what is done it
  // says nothing.
  if (progress.total >= progress.done && progress.total > 0)
    text += QStringLiteral(" of about ") + locale.toString(progress.total);
  text += progress.done == 1 && progress.total == 0 ? QStringLiteral(" document")
                                                    : QStringLiteral(" documents");
  return text.toStdString();
}

IndexBuildWatcher::IndexBuildWatcher(QObject *parent, std::chrono::milliseconds interval)
    : QObject(parent) {
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, &IndexBuildWatcher::ask);
}

IndexBuildWatcher::~IndexBuildWatcher() {
  if (question_.valid()) question_.wait();
}

void IndexBuildWatcher::watch(std::optional<OwnSearchService> service) {
  service_ = std::move(service);
  ++generation_;
  if (!service_) {
    timer_.stop();
    answered(generation_, IndexBuildProgress{});
    return;
  }
  timer_.start();
  ask();
}

void IndexBuildWatcher::ask() {
  // One question at a time: a slow answer is waited for, not overtaken.
  if (!service_ ||
      (question_.valid() && question_.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
    return;
  const OwnSearchService service = *service_;
  const std::uint64_t generation = generation_;
  question_ = std::async(std::launch::async, [this, service, generation] {
    std::string body;
    const long status =
        LocalServiceExchange(service, "GET", "/index-status", {}, {}, body, kAnswerBudgetMs);
    std::optional<IndexBuildProgress> progress;
    if (status == 200) progress = ParseIndexStatus(body);
    // The destructor waits for this task, so the watcher is still there to take the answer.
    QMetaObject::invokeMethod(
        this, [this, generation, progress] { answered(generation, progress); },
        Qt::QueuedConnection);
  });
}

void IndexBuildWatcher::answered(std::uint64_t generation,
                                 std::optional<IndexBuildProgress> progress) {
  // An answer for an earlier service, or none at all (the service is starting or gone): the
  // next tick asks again.
  if (generation != generation_ || !progress) return;
  if (!progress->building) timer_.stop();
  if (*progress == progress_) return;
  progress_ = *progress;
  emit progressChanged(progress_);
}

}  // namespace trawlix

#include "moc_IndexBuildWatcher.cpp"
