/*
 * Checks that right-clicking a page in a BrowserControl opens a context menu named
 * "BrowserContextMenu" without the save, download and inspect actions but with the copy-link
 * action. The test writes a page that is one large block link, loads it from a file, waits for
 * NavigateComplete2, then right-clicks the view's input widget until the menu shows.
 */
#include "browser/BrowserControl.h"
#include "browser/BrowserPage.h"
#include "support/BrowserWait.h"
#include "support/Files.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

// A shown QMenu popup is a top-level widget, so the search runs over top-level widgets. Matching
// the object name and visibility keeps other menus from counting.
QMenu *shownContextMenu() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *menu = qobject_cast<QMenu *>(widget);
        menu && menu->isVisible() && menu->objectName() == QLatin1String("BrowserContextMenu"))
      return menu;
  return nullptr;
}

// The engine's context menu offers only what works in the program: no saves, no downloads.
TEST(BrowserContextMenu, OffersNoSaveOrDownload) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("links.htm")).toStdString();
  // With no body margin and a 400 by 200 block, the point (100,100) falls on the link, so the
  // engine builds a link menu that includes CopyLinkToClipboard.
  test::writeBytes(path, "<body style='margin:0'><a href='http://127.0.0.1:1/x' style='display:block;"
                         "width:400px;height:200px'>a big link</a></body>");
  BrowserControl browser;
  browser.resize(600, 400);
  browser.show();
  int completions = 0;
  QObject::connect(&browser, &BrowserControl::NavigateComplete2, &browser, [&] { ++completions; });
  browser.Navigate(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());
  ASSERT_TRUE(test::waitUntil([&] { return completions > 0; }));

  // Clicks go to the view's focus proxy, the widget that takes the engine's mouse input.
  QWidget *surface = browser.view()->focusProxy();
  ASSERT_NE(surface, nullptr);
  QMenu *menu = nullptr;
  // The engine may need a moment before it takes input; ask until the menu comes.
  ASSERT_TRUE(test::waitUntil([&] {
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(100, 100));
    test::settle(100);
    // The assignment inside the wait keeps the found menu for the checks that follow.
    return (menu = shownContextMenu()) != nullptr;
  }));
  const QList<QAction *> actions = menu->actions();
  for (const QWebEnginePage::WebAction gone :
       {QWebEnginePage::SavePage, QWebEnginePage::DownloadLinkToDisk,
        QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk,
        QWebEnginePage::InspectElement})
    EXPECT_FALSE(actions.contains(browser.page()->action(gone))) << static_cast<int>(gone);
  EXPECT_TRUE(actions.contains(browser.page()->action(QWebEnginePage::CopyLinkToClipboard)));
  ASSERT_FALSE(actions.isEmpty());
  // Removed entries must not leave a separator at either end of the menu.
  EXPECT_FALSE(actions.first()->isSeparator());
  EXPECT_FALSE(actions.last()->isSeparator());
  menu->close();
}

}  // namespace
}  // namespace trawlix
