#include "peers/LoopbackSoapServer.h"
#include "support/BrowserWait.h"
#include "support/Files.h"
#include "ui/MainWindowFixture.h"
#include "ui/widgets/BlockingCall.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace trawlix {
namespace {

using test::LoopbackSoapServer;
using test::MainWindowTest;

// The close box during a search: the window's shutdown (which saves the history and ends the
// program) waits until the search is over, instead of running inside its wait and pulling the
// program's event loops out from under it.
TEST_F(MainWindowTest, ClosingTheWindowDuringASearchClosesItOnceTheSearchIsOver) {
  storeKey("k");
  LoopbackSoapServer server;
  searchAt(server);
  // The first request waits until the test has closed the window.
  std::promise<void> closed;
  std::shared_future<void> closedDone = closed.get_future().share();
  bool held = false;
  runBlocking = [&](const std::function<void()> &job) {
    const bool first = !held;
    held = true;
    RunBlocking([&, first] {
      if (first) closedDone.wait_for(std::chrono::seconds(20));
      job();
    });
  };
  TForm1 &w = open();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("qt"));

  bool visibleAfterTheClose = false;
  bool historySavedDuringTheSearch = true;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
    // The search shows its progress from its start to its end.
    if (find<QProgressBar>("ProgressBar1")->isHidden()) return;
    watch.stop();
    w.windowHandle()->close();
    QCoreApplication::processEvents();
    visibleAfterTheClose = w.isVisible();
    historySavedDuringTheSearch = QFileInfo::exists(QString::fromStdString(file("searches.txt")));
    closed.set_value();
  });
  watch.start(5);
  QTest::mouseClick(find<QPushButton>("DoSearchButton2"), Qt::LeftButton);

  EXPECT_TRUE(visibleAfterTheClose);
  EXPECT_FALSE(historySavedDuringTheSearch);
  // The search ran its course: every request, every result.
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(state->store.ArrayCount(), 30);
  // Then the window closed as its close box asked, saving the history with the search in it.
  ASSERT_TRUE(test::waitUntil([&] { return !w.isVisible(); }));
  EXPECT_EQ(test::readBytes(file("searches.txt")), "qt\r\n");
}

}  // namespace
}  // namespace trawlix
