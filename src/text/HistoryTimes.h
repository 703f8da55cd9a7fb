#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace trawlix {

// A history time as the viewer shows it: utcSeconds (since 1970) moved to local time by
// offsetSeconds (the offset in force now, not the one of that date), cut to an even second (the
// two-second steps of old file times; years 1980 to 2107), then the date in the locale's short
// form and the time in its long form, the time left out at exactly midnight. A time that cannot
// be shown so (zero, or outside those years) is the zero date, 30 December 1899.
QString HistoryTimeText(std::int64_t utcSeconds, int offsetSeconds, const QLocale &locale);

}  // namespace trawlix
