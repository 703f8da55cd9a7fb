#pragma once

#include "searchd/web/WebSearch.h"

#include <chrono>

namespace trawlix::test {

// The gateway's fetch limits with a deadline short enough for a test to wait out, and the
// usual sizes.
inline searchd::web::FetchLimits Limits(int deadlineMs = 4000) {
  searchd::web::FetchLimits limits;
  limits.deadline = std::chrono::milliseconds(deadlineMs);
  return limits;
}

}  // namespace trawlix::test
