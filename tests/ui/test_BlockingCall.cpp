#include "platform/BlockingCall.h"
#include "support/BrowserWait.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace trawlix
