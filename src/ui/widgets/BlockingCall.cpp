#include "ui/widgets/BlockingCall.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace trawlix {

namespace {

// How long a cancellable wait goes on under the wait cursor alone before it offers Cancel: most
// calls are over by then, and a box that flashes up and away would only startle.
constexpr std::chrono::milliseconds kPatience{1000};

// The box of a wait that lasts: says that the program is working and lets the user stop it.
// Every way of dismissing it (Cancel, Escape, the close box) asks the job to stop; the box itself
// goes only with the wait, so that it stays clear that the program is still busy until then.
class WaitBox : public QDialog {
public:
  WaitBox(CancelToken &cancel, QWidget *parent) : QDialog(parent), cancel_(cancel) {
    setObjectName(QLatin1String(kWaitBoxName));
    setWindowTitle(QStringLiteral("Please wait"));
    setWindowModality(Qt::ApplicationModal);
    WaitLabel = new QLabel(QString::fromUtf8(kWaitingText), this);
    WaitLabel->setObjectName(QLatin1String(kWaitLabelName));
    WaitBar = new QProgressBar(this);
    WaitBar->setObjectName(QStringLiteral("WaitBar"));
    WaitBar->setRange(0, 0);  // no measure of how far it is: a busy bar
    WaitBar->setTextVisible(false);
    WaitCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    WaitCancelButton->setObjectName(QLatin1String(kWaitCancelButtonName));
    WaitCancelButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(WaitCancelButton);
    auto *column = new QVBoxLayout(this);
    column->addWidget(WaitLabel);
    column->addWidget(WaitBar);
    column->addLayout(buttons);
    setMinimumWidth(280);
    connect(WaitCancelButton, &QPushButton::clicked, this, &WaitBox::reject);
  }

  void reject() override {
    if (cancel_.cancelled()) return;
    cancel_.cancel();
    WaitLabel->setText(QString::fromUtf8(kCancellingText));
    WaitCancelButton->setEnabled(false);
  }

private:
  CancelToken &cancel_;
  QLabel *WaitLabel;                // what is going on: working, or cancelling
  QProgressBar *WaitBar;            // moves while the program waits
  QPushButton *WaitCancelButton;    // asks the job to stop
};

// Throws away the user's input while a blocking call runs. Held back instead, a second click on
// "Do Search" would start a second search the moment the first one ends, and an arrow click would
// step through results the user no longer looks at. Only the wait's own box takes input.
// A window's close (its close box, the desktop logging out, a stop signal) is held back instead,
// and done once the wait is over: closing the main window runs its shutdown and ends the program,
// which must not happen under a caller that still waits for its job and then goes on with it.
class InputDiscarder : public QObject {
public:
  InputDiscarder() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDiscarder() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputDiscarder(const InputDiscarder &) = delete;
  InputDiscarder &operator=(const InputDiscarder &) = delete;

  void allow(QWidget *window) { allowed_ = window; }

  // Closes the windows whose close was held back, from the event loop, once the caller of the
  // wait has finished with what it waited for. A wait that starts meanwhile holds them again.
  void closeHeldWindows() {
    for (const QPointer<QWidget> &window : std::as_const(heldCloses_))
      if (window) QTimer::singleShot(0, window, [window = window.data()] { window->close(); });
    heldCloses_.clear();
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
    case QEvent::Close:
      return holdClose(watched, event);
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
      return !isAllowed(watched);
    default:
      return false;
    }
  }

private:
  // The close of one of the program's windows; pop-ups and tool tips close as they always do.
  bool holdClose(QObject *watched, QEvent *event) {
    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || !window->isWindow() || isAllowed(watched)) return false;
    if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return false;
    event->ignore();  // refused for now: the window stays as it is
    if (!heldCloses_.contains(window)) heldCloses_.append(window);
    return true;
  }

  // Input reaches a widget through its window first: both must pass.
  bool isAllowed(QObject *watched) const {
    if (!allowed_) return false;
    if (const auto *widget = qobject_cast<QWidget *>(watched)) return widget->window() == allowed_;
    if (const auto *window = qobject_cast<QWindow *>(watched))
      return window == allowed_->windowHandle();
    return false;
  }

  QPointer<QWidget> allowed_;
  QList<QPointer<QWidget>> heldCloses_;  // windows to close after the wait, in the order asked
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

  // The pointer over a box that can be clicked: an arrow that says the program is busy.
  void clickable() {
    if (shown_) QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
  }

private:
  bool shown_;
};

// The window the box belongs over: a modal window the user is in, else the active one.
QWidget *BoxParent() {
  if (QWidget *modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

void Wait(const std::function<void()> &job, CancelToken *cancel) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    job();
    return;
  }
  QEventLoop loop;
  std::exception_ptr failure;
  InputDiscarder discarder;
  WaitCursor cursor;
  QPointer<WaitBox> box;  // goes with its parent, should that window go meanwhile
  QTimer patience;
  if (cancel && qobject_cast<QApplication *>(app)) {
    patience.setSingleShot(true);
    patience.setInterval(kPatience);
    QObject::connect(&patience, &QTimer::timeout, &loop, [&] {
      box = new WaitBox(*cancel, BoxParent());
      discarder.allow(box);
      cursor.clickable();
      box->show();
      box->raise();
      box->activateWindow();
    });
    patience.start();
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true, std::memory_order_release);
    // Posted, not called: the loop may not have started yet, and quit must run on its thread.
    // The posted event also wakes the loop below, should it be the one waiting.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Input reaches the discarder and goes; everything else (painting, timers) runs as usual.
  loop.exec();
  // An end of the whole program's event processing (QCoreApplication::exit) ends every loop at
  // once, this one too, and a loop started afterwards returns at once. The windows still paint
  // until the job is over: the caller goes on only then, and the program ends after that.
  while (!done.load(std::memory_order_acquire))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
  delete box.data();
  discarder.closeHeldWindows();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void RunBlocking(const std::function<void()> &job) { Wait(job, nullptr); }

void RunCancellable(const std::function<void()> &job, CancelToken &cancel) { Wait(job, &cancel); }

}  // namespace trawlix
