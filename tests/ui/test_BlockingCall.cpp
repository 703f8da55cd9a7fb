#include "platform/BlockingCall.h"
#include "support/BrowserWait.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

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

TEST(RunBlocking, ClicksDuringTheCallAreDiscardedUnderAWaitCursor) {
  QPushButton button(QStringLiteral("Do Search"));
  button.resize(120, 30);
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, &button, [&] { ++clicks; });
  bool waitCursor = false;
  int clicksDuringTheCall = -1;
  QTimer::singleShot(50, &button, [&] {
    waitCursor = QGuiApplication::overrideCursor() != nullptr &&
                 QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    postClick(button);
  });
  RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
  clicksDuringTheCall = clicks;
  test::settle(100);
  EXPECT_EQ(clicksDuringTheCall, 0);
  EXPECT_EQ(clicks, 0);  // not replayed afterwards either
  EXPECT_TRUE(waitCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Afterwards the button answers again.
  postClick(button);
  ASSERT_TRUE(test::waitUntil([&] { return clicks == 1; }));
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
