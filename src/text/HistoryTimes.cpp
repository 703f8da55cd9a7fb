/*
 * Turns a stored history time into display text, using the given locale for both the date and the
 * time.
 */
#include "text/HistoryTimes.h"

#include <QDateTime>

namespace trawlix {

namespace {

// The locale's long time form without a time zone: the time is already local.
QString longTimeFormat(const QLocale &locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  // Taking out "t" drops the time zone from the locale's format.
  format.remove(QLatin1Char('t'));
  return format.trimmed();
}

}  // namespace

QString HistoryTimeText(std::int64_t utcSeconds, int offsetSeconds, const QLocale &locale) {
  const QDate zeroDate(1899, 12, 30);
  if (utcSeconds == 0) return locale.toString(zeroDate, QLocale::ShortFormat);
  // The offset is added first and the sum read as UTC, so no system time-zone rule shifts it
  // again.
  QDateTime local = QDateTime::fromSecsSinceEpoch(utcSeconds + offsetSeconds, Qt::UTC);
  const int year = local.date().year();
  if (year < 1980 || year > 2107) return locale.toString(zeroDate, QLocale::ShortFormat);
  // An odd second moves back one: 10:15:37 shows as 10:15:36.
  local = local.addSecs(-(local.time().second() % 2));
  const QString date = locale.toString(local.date(), QLocale::ShortFormat);
  if (local.time() == QTime(0, 0)) return date;
  return date + QLatin1Char(' ') + local.time().toString(longTimeFormat(locale));
}

}  // namespace trawlix
