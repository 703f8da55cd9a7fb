#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace trawlix::test {

// Pages load asynchronously; tests wait for the effect they expect, with a generous bound so a
// slow machine is not a failure. The condition is checked every few milliseconds: a browser keeps
// the event queue busy, so waiting "until no events are left" could take much longer.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Lets the event loop run for a while, for effects that must not happen.
inline void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace trawlix::test
