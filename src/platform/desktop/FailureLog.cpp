#include "platform/desktop/FailureLog.h"

namespace trawlix {

// Warnings and worse would show without asking; the causes are written at info level.
Q_LOGGING_CATEGORY(lcFailures, "trawlix.failures", QtWarningMsg)

}  // namespace trawlix
