#pragma once

// The signal set-up of the loopback servers (the search service and the test SOAP peer): SIGTERM
// and SIGINT go to a descriptor that the serving loop polls, and SIGPIPE is blocked, so that a
// client that hangs up is an error return, not the end of the process. Header-only and free of
// Qt, so that programs outside the program's libraries can use it.

#include <signal.h>
#include <sys/signalfd.h>

namespace trawlix {

// Call before starting any thread: every thread started afterwards inherits the mask. Returns
// the descriptor that becomes readable on SIGTERM or SIGINT, or -1 when it cannot be made.
inline int StopSignalsToDescriptor() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  sigdelset(&signals, SIGPIPE);
  return ::signalfd(-1, &signals, SFD_CLOEXEC);
}

}  // namespace trawlix
