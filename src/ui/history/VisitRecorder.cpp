/*
 * Stores each recordable visit in the URL history, using the clock's time and the parsed
 * last-modified time, then hands the visit to the follower if one is set.
 */
#include "ui/history/VisitRecorder.h"

#include "platform/store/UrlHistory.h"

#include <QDateTime>

namespace trawlix {

VisitRecorder::VisitRecorder(UrlHistory &history)
    : history_(history), clock_([] { return QDateTime::currentSecsSinceEpoch(); }) {}

void VisitRecorder::pageVisited(const std::string &url, const std::string &title,
                                const std::string &lastModified) {
  // Addresses that UrlHistory::Recordable rejects are neither stored nor passed to the follower.
  if (!UrlHistory::Recordable(url)) return;
  PageVisit visit{url, title, clock_(), DocumentTimeToUtc(lastModified)};
  // The engine says "now" when the server gave no date; a time after the visit says nothing.
  if (visit.updatedAt > visit.visitedAt) visit.updatedAt = 0;
  history_.recordVisit(visit.url, visit.title, visit.visitedAt, visit.updatedAt);
  if (follower_) follower_(visit);
}

std::int64_t DocumentTimeToUtc(const std::string &lastModified) {
  const QDateTime local = QDateTime::fromString(QString::fromStdString(lastModified),
                                                QStringLiteral("MM/dd/yyyy HH:mm:ss"));
  // The string is read as local time and converted to UTC seconds; anything that does not match
  // MM/dd/yyyy HH:mm:ss exactly, an empty string included, gives 0.
  return local.isValid() ? local.toSecsSinceEpoch() : 0;
}

}  // namespace trawlix
