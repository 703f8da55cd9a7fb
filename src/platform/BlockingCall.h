#pragma once

#include <functional>

namespace trawlix {

// Runs a blocking job off the calling thread and waits for it in a local event loop that keeps the
// windows painting, with the wait cursor shown. The user's clicks and keys meanwhile are
// discarded, never replayed afterwards. Without a running Qt application the job simply runs in
// place. Exceptions of the job are rethrown to the caller.
void RunBlocking(const std::function<void()> &job);

}  // namespace trawlix
