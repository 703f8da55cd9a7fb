#include "support/BrowserWait.h"
#include "ui/widgets/BlockingCall.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trawlix {
namespace {

void postClick(QWidget &widget) {
  const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
  const QPointF global = widget.mapToGlobal(at);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(&widget, new QMouseEvent(type, at, global, Qt::LeftButton,
                                                         type == QEvent::MouseButtonPress
                                                             ? Qt::LeftButton
                                                             : Qt::NoButton,
                                                         Qt::NoModifier));
}

// A job that runs until the test lets it end, so that the test acts while the wait is certainly
// on, however slow the machine. A job never let go ends by itself after a bound and says so.
class HeldJob {
public:
  void operator()() {
    std::unique_lock lock(mutex_);
    running_ = true;
    letGoInTime_ = changed_.wait_for(lock, std::chrono::seconds(20), [this] { return letGo_; });
    over_ = true;
  }
  void letGo() {
    {
      const std::lock_guard lock(mutex_);
      letGo_ = true;
    }
    changed_.notify_all();
  }
  bool running() {
    const std::lock_guard lock(mutex_);
    return running_;
  }
  bool over() {
    const std::lock_guard lock(mutex_);
    return over_;
  }
  bool letGoInTime() {
    const std::lock_guard lock(mutex_);
    return letGoInTime_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  bool letGo_ = false;
  bool letGoInTime_ = false;
  bool over_ = false;
};

TEST(RunBlocking, ClicksDuringTheCallAreDiscardedUnderAWaitCursor) {
  QPushButton button(QStringLiteral("Do Search"));
  button.resize(120, 30);
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, &button, [&] { ++clicks; });
  bool waitCursor = false;
  int clicksDuringTheCall = -1;
  HeldJob job;
  QTimer::singleShot(0, &button, [&] {
    waitCursor = QGuiApplication::overrideCursor() != nullptr &&
                 QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    postClick(button);
    // The click is delivered, as the window system would deliver it, while the job still runs.
    QCoreApplication::sendPostedEvents(&button);
    clicksDuringTheCall = clicks;
    job.letGo();
  });
  RunBlocking(std::ref(job));
  EXPECT_TRUE(job.letGoInTime());
  EXPECT_EQ(clicksDuringTheCall, 0);
  EXPECT_TRUE(waitCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Afterwards the button answers again, and only to the new click: the one during the call is
  // not replayed (it would have come first).
  postClick(button);
  ASSERT_TRUE(test::waitUntil([&] { return clicks >= 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
}

// A window that notes when it is asked to close and when it lets itself be closed.
class ClosingWindow : public QWidget {
public:
  explicit ClosingWindow(std::vector<std::string> &log) : log_(log) {}

protected:
  void closeEvent(QCloseEvent *event) override {
    log_.push_back("closed");
    event->accept();
  }

private:
  std::vector<std::string> &log_;
};

TEST(RunBlocking, AWindowClosedDuringTheCallClosesAfterTheCallerWentOn) {
  const struct {
    const char *how;
    std::function<void(QWidget &)> close;
  } ways[] = {
      // The window manager's close box comes as a spontaneous close of the window.
      {"the close box", [](QWidget &window) { window.windowHandle()->close(); }},
      // A stop signal closes the main window from the program's own code.
      {"close()", [](QWidget &window) { window.close(); }},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.how);
    std::vector<std::string> log;
    ClosingWindow window(log);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool visibleAfterTheClose = false;
    HeldJob job;
    QTimer::singleShot(0, &window, [&] {
      way.close(window);
      QCoreApplication::processEvents();
      visibleAfterTheClose = window.isVisible();
      job.letGo();
    });
    RunBlocking(std::ref(job));
    log.push_back("caller went on");
    EXPECT_TRUE(job.letGoInTime());
    EXPECT_TRUE(visibleAfterTheClose);
    ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"caller went on", "closed"}));
  }
}

// The program's event processing told to end during the call (QCoreApplication::exit, as "EXIT
// PROGRAM" does) ends every event loop at once: the call still waits for its job, with the
// windows painting meanwhile, and the program ends after it.
TEST(RunBlocking, AnEndOfTheProgramsEventLoopsDuringTheCallStillWaitsForTheJob) {
  HeldJob job;
  bool overWhenItReturned = false;
  bool returned = false;
  QTimer::singleShot(0, qApp, [&] {
    QTimer::singleShot(0, qApp, [&] {
      QCoreApplication::exit(0);
      // Only an event loop that still runs lets the job go.
      QTimer::singleShot(0, qApp, [&] { job.letGo(); });
    });
    RunBlocking(std::ref(job));
    overWhenItReturned = job.over();
    returned = true;
  });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(overWhenItReturned);
  EXPECT_TRUE(job.letGoInTime());
}

// The box of a wait that lasts, once it is on screen.
QDialog *WaitBoxShown() {
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String(kWaitBoxName) && window->isVisible())
      return qobject_cast<QDialog *>(window);
  return nullptr;
}

// What a wait's box offered, and what became of the window under it meanwhile.
struct BoxSeen {
  QWidget *parent = nullptr;
  bool modal = false;
  QString text;
  QString textAfterCancel;
  bool cancelStillEnabled = true;
  int clicksUnderTheBox = -1;
};

// Runs a job that works until it is cancelled, and answers its box by `answer` once it shows.
BoxSeen WaitAndAnswer(QPushButton &button, int &clicks, const std::function<void(QDialog &)> &answer,
                      bool &jobSawCancel) {
  BoxSeen seen;
  const int clicksBefore = clicks;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &button, [&] {
    QDialog *box = WaitBoxShown();
    if (!box) return;
    watch.stop();
    seen.parent = box->parentWidget();
    seen.modal = box->isModal();
    seen.text = box->findChild<QLabel *>(QLatin1String(kWaitLabelName))->text();
    // The window under the box takes no input meanwhile.
    QTest::mouseClick(&button, Qt::LeftButton);
    seen.clicksUnderTheBox = clicks - clicksBefore;
    answer(*box);
    seen.textAfterCancel = box->findChild<QLabel *>(QLatin1String(kWaitLabelName))->text();
    seen.cancelStillEnabled =
        box->findChild<QPushButton *>(QLatin1String(kWaitCancelButtonName))->isEnabled();
  });
  watch.start(10);
  CancelToken cancel;
  RunCancellable(
      [&] {
        // Works in small steps and looks at the token between them, as a cancellable job does.
        while (!cancel.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        jobSawCancel = true;
      },
      cancel);
  return seen;
}

TEST(RunCancellable, AWaitThatLastsOffersCancelOverTheActiveWindowAndEachWayOfItEndsTheWait) {
  QPushButton button(QStringLiteral("Do Search"));
  button.resize(120, 30);
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, &button, [&] { ++clicks; });
  const struct {
    const char *how;
    std::function<void(QDialog &)> answer;
  } ways[] = {
      {"a click on Cancel",
       [](QDialog &box) {
         QTest::mouseClick(box.findChild<QPushButton *>(QLatin1String(kWaitCancelButtonName)),
                           Qt::LeftButton);
       }},
      {"Escape", [](QDialog &box) { QTest::keyClick(&box, Qt::Key_Escape); }},
      {"the close box", [](QDialog &box) { box.close(); }},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.how);
    button.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&button));
    bool jobSawCancel = false;
    const BoxSeen seen = WaitAndAnswer(button, clicks, way.answer, jobSawCancel);
    EXPECT_TRUE(jobSawCancel);
    EXPECT_EQ(seen.parent, &button);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.text, QStringLiteral("Working\u2026"));
    EXPECT_EQ(seen.textAfterCancel, QStringLiteral("Cancelling\u2026"));
    EXPECT_FALSE(seen.cancelStillEnabled);
    EXPECT_EQ(seen.clicksUnderTheBox, 0);
    // The box went with the wait, and the window answers again.
    EXPECT_EQ(WaitBoxShown(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const int before = clicks;
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, before + 1);
  }
  EXPECT_EQ(clicks, static_cast<int>(std::size(ways)));
}

}  // namespace
}  // namespace trawlix
