#include "platform/BlockingCall.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

#include <exception>
#include <thread>

namespace trawlix {

namespace {

// Throws away the user's input while a blocking call runs. Held back instead, a second click on
// "Do Search" would start a second search the moment the first one ends, and an arrow click would
// step through results the user no longer looks at.
class InputDiscarder : public QObject {
public:
  InputDiscarder() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDiscarder() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputDiscarder(const InputDiscarder &) = delete;
  InputDiscarder &operator=(const InputDiscarder &) = delete;

  bool eventFilter(QObject *, QEvent *event) override {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
    }
  }
};

// Shows the wait cursor over every window of the program while it lives.
class WaitCursor {
public:
  WaitCursor() : shown_(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

private:
  bool shown_;
};

}  // namespace

void RunBlocking(const std::function<void()> &job) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    job();
    return;
  }
  QEventLoop loop;
  std::exception_ptr failure;
  const InputDiscarder discarder;
  const WaitCursor cursor;
  std::thread worker([&] {
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    // Posted, not called: the loop may not have started yet, and quit must run on its thread.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Input reaches the discarder and goes; everything else (painting, timers) runs as usual.
  loop.exec();
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace trawlix
