#pragma once

#include <functional>

namespace trawlix {

// Runs a blocking job off the calling thread and waits for it in a local event loop that keeps the
// windows painting while holding user input back until the job is done. Without a running Qt
// application the job simply runs in place. Exceptions of the job are rethrown to the caller.
void RunBlocking(const std::function<void()> &job);

}  // namespace trawlix
