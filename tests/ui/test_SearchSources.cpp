// The web sources from the user's side: the "Search Sources" dialog (adds, explains what it
// refuses, removes, stores on OK and nothing on Cancel), its menu item, and the status line that
// says after each search which sources answered, against a scripted service and against the real
// one asking a loopback web search engine.

#include "peers/WebSourcePeers.h"
#include "platform/settings/SettingsStore.h"
#include "search/GoogleSearchPort.h"
#include "search/WebSources.h"
#include "searchd/SearchdFixture.h"
#include "support/ClosedPort.h"
#include "support/Files.h"
#include "ui/MainWindowFixture.h"
#include "ui/sources/SearchSourcesDialog.h"

#include <QListWidget>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

using namespace test;

class SearchSourcesDialogTest : public ::testing::Test {
protected:
  QTemporaryDir folder;
  SettingsStore settings{folder.path().toStdString()};
  std::unique_ptr<SearchSourcesDialog> dialog;

  SearchSourcesDialog &open() {
    dialog = std::make_unique<SearchSourcesDialog>(settings);
    dialog->show();
    return *dialog;
  }
  template <class T> T *part(const char *name) { return control<T>(*dialog, name); }
  QStringList listed() {
    QStringList rows;
    auto *list = part<QListWidget>("SourcesList");
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
  }
  // The user picks the kind, types the address and clicks Add (or presses Enter).
  void add(int kind, const QString &address, bool byEnter = false) {
    part<QComboBox>("KindBox")->setCurrentIndex(kind);
    auto *edit = part<QLineEdit>("AddressEdit");
    edit->clear();
    QTest::keyClicks(edit, address);
    if (byEnter)
      QTest::keyClick(edit, Qt::Key_Return);
    else
      QTest::mouseClick(part<QPushButton>("AddButton"), Qt::LeftButton);
  }
  QString problem() {
    auto *label = part<QLabel>("ProblemLabel");
    return label->isVisible() ? label->text() : QString();
  }
  void writeSettingsFile(const std::string &text) {
    std::string error;
    ASSERT_TRUE(settings.createEntry(error)) << error;
    writeBytes(settings.filePath(), text);
  }
};

TEST_F(SearchSourcesDialogTest, AddsExplainsWhatItRefusesRemovesAndStoresOnOk) {
  open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Search Sources"));
  EXPECT_EQ(part<QLabel>("WhatGoesWhereLabel")->text(),
            QStringLiteral("The words you search for go to the sources listed here, and to no "
                           "other. The pages you visit stay on this computer. With no source "
                           "listed, searches stay on this computer."));
  EXPECT_EQ(items(part<QComboBox>("KindBox")),
            (QStringList{"SearXNG instance", "YaCy peer", "OpenSearch description"}));
  EXPECT_FALSE(part<QPushButton>("RemoveButton")->isEnabled());

  const struct {
    int kind;
    const char *address;
    const char *problem;
  } refused[] = {
      {0, "", "The source has no address."},
      {0, "searx.example", "The address must begin with http:// or https://."},
      {1, "ftp://peer.example", "The address must begin with http:// or https://."},
      {1, "http://me:secret@peer.example:8090",
       "Give the address without a user name or password: the sources are named on the status "
       "line."},
      {2, "https://engine example/os.xml", "An address holds no spaces or control characters."},
      {0, "https://searx.example:99999", "The port must be a number from 1 to 65535."},
  };
  for (const auto &c : refused) {
    add(c.kind, QString::fromUtf8(c.address));
    EXPECT_EQ(problem(), QString::fromUtf8(c.problem)) << c.address;
    EXPECT_EQ(part<QLineEdit>("AddressEdit")->text(), QString::fromUtf8(c.address));  // to correct
    EXPECT_TRUE(listed().isEmpty());
  }

  add(0, QStringLiteral("  HTTPS://searx.example/ "));
  EXPECT_EQ(problem(), QString());
  EXPECT_EQ(part<QLineEdit>("AddressEdit")->text(), QString());
  add(1, QStringLiteral("http://peer.example:8090"), true);
  EXPECT_EQ(listed(),
            (QStringList{"searxng:https://searx.example/", "yacy:http://peer.example:8090"}));
  EXPECT_TRUE(dialog->isVisible());  // Enter added; it did not close the dialog
  add(0, QStringLiteral("https://searx.example/"));
  EXPECT_EQ(problem(), QStringLiteral("That source is listed already."));
  EXPECT_EQ(listed().size(), 2);

  part<QListWidget>("SourcesList")->setCurrentRow(0);
  QTest::mouseClick(part<QPushButton>("RemoveButton"), Qt::LeftButton);
  EXPECT_EQ(listed(), QStringList{"yacy:http://peer.example:8090"});
  EXPECT_EQ(problem(), QString());

  // An address typed but not added goes with OK.
  part<QComboBox>("KindBox")->setCurrentIndex(2);
  part<QLineEdit>("AddressEdit")->clear();
  QTest::keyClicks(part<QLineEdit>("AddressEdit"), QStringLiteral("https://engine.example/os.xml"));
  QTest::mouseClick(part<QPushButton>("OkButton"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialog->changed());
  EXPECT_EQ(ReadWebSources(SettingsStore(settings.folder())),
            (std::vector<std::string>{"yacy:http://peer.example:8090",
                                      "opensearch:https://engine.example/os.xml"}));
}

TEST_F(SearchSourcesDialogTest, CancelLeavesTheSettingsFileAsItWas) {
  const std::string text = "[SearchService]\nSources=searxng:https://a.example, yacy:http://b:8090\n";
  writeSettingsFile(text);
  open();
  EXPECT_EQ(listed(), (QStringList{"searxng:https://a.example", "yacy:http://b:8090"}));
  part<QListWidget>("SourcesList")->setCurrentRow(1);
  QTest::mouseClick(part<QPushButton>("RemoveButton"), Qt::LeftButton);
  add(0, QStringLiteral("https://c.example"));
  QTest::mouseClick(part<QPushButton>("CancelButton"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->changed());
  EXPECT_EQ(readBytes(settings.filePath()), text);
}

TEST_F(SearchSourcesDialogTest, AHandWrittenSourceTheServiceCannotUseIsSaidAndMustGoBeforeOk) {
  const std::string text = "[SearchService]\nSources=searxng:https://a.example, bing:https://b\n";
  writeSettingsFile(text);
  open();
  const QString said = QStringLiteral(
      "Remove the sources that cannot be used before OK. bing:https://b: \"bing\" is not a kind "
      "of source: use searxng, yacy or opensearch.");
  EXPECT_EQ(problem(), said);
  QTest::mouseClick(part<QPushButton>("OkButton"), Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(problem(), said);
  EXPECT_EQ(readBytes(settings.filePath()), text);

  part<QListWidget>("SourcesList")->setCurrentRow(1);
  QTest::mouseClick(part<QPushButton>("RemoveButton"), Qt::LeftButton);
  QTest::mouseClick(part<QPushButton>("OkButton"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(ReadWebSources(settings), std::vector<std::string>{"searxng:https://a.example"});
}

TEST_F(SearchSourcesDialogTest, OkWithoutAChangeWritesNothing) {
  open();
  QTest::mouseClick(part<QPushButton>("OkButton"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->changed());
  EXPECT_FALSE(settings.entryExists());
}

// The answer of a scripted service: no results, and what it says of the search.
std::string answerSaying(const std::string &comment) {
  return R"(<?xml version='1.0' encoding='UTF-8'?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance" xmlns:xsd="http://www.w3.org/1999/XMLSchema">
<SOAP-ENV:Body>
<ns1:doGoogleSearchResponse xmlns:ns1="urn:GoogleSearch" SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
<return xsi:type="ns1:GoogleSearchResult">
<directoryCategories xmlns:ns2="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns2:Array" ns2:arrayType="ns1:DirectoryCategory[0]">
</directoryCategories>
<documentFiltering xsi:type="xsd:boolean">false</documentFiltering>
<endIndex xsi:type="xsd:int">0</endIndex>
<estimateIsExact xsi:type="xsd:boolean">true</estimateIsExact>
<estimatedTotalResultsCount xsi:type="xsd:int">0</estimatedTotalResultsCount>
<resultElements xmlns:ns2="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns2:Array" ns2:arrayType="ns1:ResultElement[0]">
</resultElements>
<searchComments xsi:type="xsd:string">)" +
         comment + R"(</searchComments>
<searchQuery xsi:type="xsd:string">zebra</searchQuery>
<searchTime xsi:type="xsd:double">0.01</searchTime>
<searchTips xsi:type="xsd:string"></searchTips>
<startIndex xsi:type="xsd:int">0</startIndex>
</return>
</ns1:doGoogleSearchResponse>
</SOAP-ENV:Body>
</SOAP-ENV:Envelope>
)";
}

class SearchSourcesWindowTest : public MainWindowTest {
protected:
  void search(const char *phrase) {
    find<QComboBox>("SearchEdit1")->setEditText(QString::fromUtf8(phrase));
    find<QPushButton>("DoSearchButton2")->click();
  }
  // The status line's word on the last search; empty while it has none to show.
  QString statusLine() {
    auto *label = find<QLabel>("SearchCommentsLabel");
    return label->isVisible() && find<QStatusBar>("IndexStatusBar")->isVisible() ? label->text()
                                                                                 : QString();
  }
};

TEST_F(SearchSourcesWindowTest, FileSearchSourcesStoresTheSourcesAndHasTheServiceTakeThem) {
  storeKey("k");
  int restarts = 0;
  sourcesChanged = [&] {
    ++restarts;
    return std::string("The search service was started again.");
  };
  open();
  activate();
  // The user adds a source and clicks OK; then opens the dialog again and cancels.
  for (const bool ok : {true, false}) {
    bool seen = false;
    QTimer::singleShot(0, window.get(), [&] {
      waitUntil([] { return qobject_cast<SearchSourcesDialog *>(QApplication::activeModalWidget()); },
                5000);
      auto *shown = qobject_cast<SearchSourcesDialog *>(QApplication::activeModalWidget());
      seen = shown != nullptr;
      if (!shown) return;
      QTest::keyClicks(control<QLineEdit>(*shown, "AddressEdit"),
                       ok ? QStringLiteral("https://searx.example") : QStringLiteral("http://x"));
      control<QPushButton>(*shown, ok ? "OkButton" : "CancelButton")->click();
    });
    find<QAction>("SearchSourcesMenuItem")->trigger();
    EXPECT_TRUE(seen);
  }
  EXPECT_EQ(find<QAction>("SearchSourcesMenuItem")->text(), QStringLiteral("Search Sources..."));
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"The search service was started again."});
  EXPECT_EQ(ReadWebSources(settings), std::vector<std::string>{"searxng:https://searx.example"});
}

TEST_F(SearchSourcesWindowTest, TheStatusLineSaysWhatTheServiceSaidOfTheLastSearch) {
  storeKey("k");
  LoopbackSoapServer server;
  searchAt(server);
  open();
  activate();
  find<QSpinBox>("NumResultsEdit2")->setValue(20);
  EXPECT_EQ(statusLine(), QString());

  // Of two requests, the later word holds: it tells of the merged list as far as it has come.
  server.setRawAnswerAt(0, answerSaying("Searched this computer, searxng:https://searx.example"));
  const std::string said = "Searched this computer; left out searxng:https://searx.example (HTTP "
                           "502) &amp; yacy:http://peer:8090 (no answer in 4 s)";
  server.setRawAnswerAt(1, answerSaying(said));
  search("zebra");
  EXPECT_EQ(statusLine(), QStringLiteral("Searched this computer; left out "
                                         "searxng:https://searx.example (HTTP 502) & "
                                         "yacy:http://peer:8090 (no answer in 4 s)"));
  // Plain text: markup in the word is shown, not obeyed.
  server.setRawAnswerAt(2, answerSaying("&lt;b&gt;bold&lt;/b&gt;"));
  server.setRawAnswerAt(3, answerSaying(""));
  search("zebra");
  EXPECT_EQ(find<QLabel>("SearchCommentsLabel")->textFormat(), Qt::PlainText);
  EXPECT_EQ(statusLine(), QStringLiteral("<b>bold</b>"));

  // A service that says nothing (no web source) leaves the line empty, and so does a failure.
  server.setRawAnswerAt(4, answerSaying(""));
  server.setRawAnswerAt(5, answerSaying(""));
  search("zebra");
  EXPECT_EQ(statusLine(), QString());
  EXPECT_FALSE(find<QStatusBar>("IndexStatusBar")->isVisible());
  server.setRawAnswerAt(6, answerSaying("Searched this computer"));
  server.setRawAnswerAt(7, answerSaying("Searched this computer"));
  search("zebra");
  EXPECT_EQ(statusLine(), QStringLiteral("Searched this computer"));
  server.setFailureAt(8, LoopbackSoapServer::Failure::Fault);
  search("zebra");
  EXPECT_EQ(statusLine(), QString());
}

// The real service asking a loopback SearXNG and a YaCy peer that is not there: the window shows
// the service's own word on the search, which names both.
TEST_F(SearchSourcesWindowTest, TheRealServiceNamesTheSourcesThatAnsweredAndTheOnesLeftOut) {
  FixtureCorpus corpus;
  ASSERT_EQ(corpus.index().exitCode, 0);
  WebSourcePeer searx(WebFormat::SearXNG);
  searx.setAnyQuery(25);
  const std::string missing = "yacy:http://127.0.0.1:" + std::to_string(ClosedLoopbackPort());
  SearchdProcess service(corpus.db(), {"--web", searx.entry(), "--web", missing});
  hosts.searchApi = "127.0.0.1:" + std::to_string(service.port());
  storeKey("k");
  open();
  activate();
  find<QSpinBox>("NumResultsEdit2")->setValue(10);
  search("zebra");
  ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
  const QString shown = statusLine();
  EXPECT_TRUE(shown.contains(QString::fromStdString(searx.entry()))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("left out ") + QString::fromStdString(missing)))
      << shown.toStdString();
  // As the service said it: the same question asked directly gets the same word.
  const auto direct = MakeGoogleSearchPort(false, service.endpoint(), nullptr)
                          ->doGoogleSearch("k", "zebra", 0, 10, true, "", false, "", "", "");
  EXPECT_EQ(shown.toStdString(), direct->searchComments);
}

}  // namespace
}  // namespace trawlix
