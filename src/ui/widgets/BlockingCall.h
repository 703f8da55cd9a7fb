#pragma once

#include <atomic>
#include <functional>

namespace trawlix {

// Runs a blocking job off the calling thread and waits for it in a local event loop that keeps the
// windows painting, with the wait cursor shown. The user's clicks and keys meanwhile are
// discarded, never replayed afterwards. A window closed meanwhile (its close box, a stop signal)
// closes once the wait is over, after the caller has gone on; the wait lasts until the job is
// done even when the program's event processing is told to end. Without a running Qt
// application the job simply runs in place. Exceptions of the job are rethrown to the caller.
void RunBlocking(const std::function<void()> &job);

// The user's word that a blocking job should stop: set from the window's thread, read by the job,
// which polls cancelled() or hands flag() to a library's progress callback.
class CancelToken {
public:
  bool cancelled() const noexcept { return flag_.load(std::memory_order_acquire); }
  void cancel() noexcept { flag_.store(true, std::memory_order_release); }
  const std::atomic<bool> &flag() const noexcept { return flag_; }

private:
  std::atomic<bool> flag_{false};
};

// RunBlocking for a job that can stop early. When the wait lasts beyond about a second, a small
// modal box comes up over the active window: "Working…", a busy bar and Cancel. Cancel (or
// Escape, or closing the box) sets cancel and says the job is stopping; the wait itself lasts
// until the job returns, which it should do soon after it sees the token. The box goes with the
// wait. Its clicks and keys are the only input that is not discarded meanwhile.
void RunCancellable(const std::function<void()> &job, CancelToken &cancel);

// The box of a wait that lasts, and its controls, by object name.
inline constexpr const char *kWaitBoxName = "WaitBox";
inline constexpr const char *kWaitCancelButtonName = "WaitCancelButton";
inline constexpr const char *kWaitLabelName = "WaitLabel";
inline constexpr const char *kWaitingText = "Working\u2026";
inline constexpr const char *kCancellingText = "Cancelling\u2026";

}  // namespace trawlix
