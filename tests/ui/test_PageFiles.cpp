// The page saves of a browser control, with pages a user meets: a page in another charset, a page
// from disk whose name needs escaping.
#include "peers/LoopbackHttpServer.h"
#include "browser/BrowserControl.h"
#include "browser/PageFiles.h"
#include "support/BrowserWait.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

class PageFilesTest : public ::testing::Test {
protected:
  bool load(const std::string &url) {
    int completions = 0;
    QObject context;
    QObject::connect(&browser, &BrowserControl::NavigateComplete2, &context,
                     [&] { ++completions; });
    browser.Navigate(url);
    return test::waitUntil([&] { return completions > 0; });
  }
  std::string path(const char *name) const { return dir.filePath(QLatin1String(name)).toStdString(); }

  QTemporaryDir dir;
  test::FakeDialogs dialogs;
  BrowserControl browser;
};

TEST_F(PageFilesTest, TheRawHtmlSaveIsUtf8AndSaysSo) {
  test::LoopbackHttpServer server;
  server.setPage("/latin.html",
                 test::HttpPage{200, "text/html; charset=iso-8859-1",
                                "<html><head><meta charset=iso-8859-1><title>Fran\xe7" "ais</title>"
                                "</head><body><p>Fran\xe7" "ais</p></body></html>",
                                {}});
  ASSERT_TRUE(load(server.url("/latin.html")));
  const std::string saved = path("saved.htm");
  WB_SaveAs_HTML(browser, saved, dialogs);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.errors.empty());
  const std::string bytes = test::readBytes(saved);
  EXPECT_NE(bytes.find("Fran\xc3\xa7" "ais"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("charset=\"utf-8\""), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("iso-8859-1"), std::string::npos) << bytes;

  // Opened again, it reads as it did.
  ASSERT_TRUE(load(QUrl::fromLocalFile(QString::fromStdString(saved)).toString().toStdString()));
  ASSERT_NE(browser.Document(), nullptr);
  EXPECT_NE(browser.Document()->innerText.find("Fran\xc3\xa7" "ais"), std::string::npos);
}

TEST_F(PageFilesTest, APageFromDiskWithEscapesInItsNameSavesAsMht) {
  const std::string page = path("r\xc3\xa9sum\xc3\xa9 page.html");
  test::writeBytes(page, "<title>Local</title><p>on disk</p>");
  ASSERT_TRUE(load(QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString()));
  const std::string archive = path("page.mht");
  EXPECT_TRUE(WB_SaveAs_MHT(browser, archive, dialogs, {}));
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
  EXPECT_NE(test::readBytes(archive).find("on disk"), std::string::npos);
}

}  // namespace
}  // namespace trawlix
