#include "text/HistoryTimes.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

std::int64_t utc(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

TEST(HistoryTimeText, LocalTimeInTwoSecondStepsWithTheZeroDateForTheUnshowable) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const struct {
    std::int64_t time;
    int offset;
    const char *expected;
  } cases[] = {
      {utc(2024, 3, 5, 14, 7, 8), 0, "3/5/24 2:07:08 PM"},
      {utc(2024, 3, 5, 14, 7, 9), 0, "3/5/24 2:07:08 PM"},       // an odd second: one earlier
      {utc(2024, 3, 5, 14, 7, 9), 3600, "3/5/24 3:07:08 PM"},    // the offset in force now
      {utc(2024, 3, 5, 23, 30, 0), 1800, "3/6/24"},              // midnight: the date alone
      {utc(2024, 3, 6, 0, 0, 1), 0, "3/6/24"},                   // one second past: cut to midnight
      {0, 0, "12/30/99"},                                        // the zero date
      {utc(1979, 12, 31, 12, 0, 0), 0, "12/30/99"},              // before file times begin
      {utc(2108, 1, 1, 12, 0, 0), 0, "12/30/99"},                // after they end
  };
  for (const auto &c : cases)
    EXPECT_EQ(HistoryTimeText(c.time, c.offset, us).toStdString(), c.expected) << c.time;
}

}  // namespace
}  // namespace trawlix
