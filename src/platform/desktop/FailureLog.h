#pragma once

#include <QLoggingCategory>

namespace trawlix {

// The causes behind failures the user sees only as a fixed message: a failed search request,
// page fetch or start of the search service. Off by default; QT_LOGGING_RULES=
// "trawlix.failures=true" writes them to standard error. Never carries a key or password.
Q_DECLARE_LOGGING_CATEGORY(lcFailures)

}  // namespace trawlix
