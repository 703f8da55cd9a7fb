#pragma once

#include "peers/LoopbackHttpServer.h"
#include "peers/LoopbackSoapServer.h"
#include "platform/browser/BrowserControl.h"
#include "support/BrowserWait.h"
#include "support/Files.h"
#include "ui/main/MainWindow.h"
#include "ui/MainWindowFixture.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/results/ResultsWindow.h"

#include <QComboBox>
#include <QObject>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

namespace trawlix::test {


// The main window with its results and preview windows, a loopback web server for result pages,
// a folder for pages as files, and a record of the main pane's navigations.
class ResultsWindowTest : public MainWindowTest {
protected:
  ResultsWindowTest() {
    storeKey("k");
    open();
    QObject::connect(&pane(), &BrowserControl::NavigateComplete2, window.get(),
                     [this] { ++completions; });
    QObject::connect(&pane(), &BrowserControl::BeforeNavigate2, window.get(),
                     [this](const std::string &url) { navigations.push_back(url); });
    QObject::connect(control<BrowserControl>(results(), "WebBrowser1"), &BrowserControl::NavigateComplete2, window.get(),
                     [this] { ++recordViews; });
  }

  TArrayListForm &results() { return window->resultsWindow(); }
  TPreviewForm &preview() { return window->previewWindow(); }

  // Fills the store as a search would: entry i is "Title i" at server page /page<i>, with the
  // service's number 100 + i; the lists are rebuilt and the slider covers the entries.
  void fill(int count) {
    ResultsStore &store = state->store;
    store.ClearResultsArray();
    for (int i = 0; i < count; ++i)
      store.AppendResult("Title " + std::to_string(i), server.url("/page" + std::to_string(i)),
                         "Snippet " + std::to_string(i), "", 100 + i);
    window->searchView().setSliderMaximum(count - 1);
    window->searchView().updateArrayListForm();
    window->searchView().updateArrayListBox();
  }

  // "Do Search" for a phrase on service, whose results point at pages of server.
  void doSearch(LoopbackSoapServer &service, int wanted) {
    service.setPageBase(server.url(""));
    searchAt(service);
    find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("phrase"));
    find<QSpinBox>("NumResultsEdit2")->setValue(wanted);
    window->DoSearchButtonClick();
  }

  // A page in the pages folder; returns its file address.
  std::string page(const std::string &name, const std::string &html) {
    const std::string path = pages.filePath(QString::fromStdString(name)).toStdString();
    writeBytes(path, html);
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
  }

  // Opens url in the main pane and waits until the navigation completed.
  bool load(const std::string &url) {
    const int target = completions + 1;
    pane().Navigate(url);
    return waitUntil([&] { return completions >= target; });
  }

  // Waits until the record view has shown count more pages than before.
  bool recordShown(int before, int count = 1) {
    return waitUntil([&] { return recordViews >= before + count; });
  }

  std::string lastNavigation() const { return navigations.empty() ? "" : navigations.back(); }
  // Navigations start asynchronously: waits until the pane was last sent to url.
  bool opened(const std::string &url) {
    return waitUntil([&] { return lastNavigation() == url; });
  }
  // Gives a navigation time to start, then tells whether none did.
  bool openedNothing() {
    settle(300);
    return navigations.empty();
  }

  LoopbackHttpServer server;
  QTemporaryDir pages;
  int completions = 0;
  int recordViews = 0;
  std::vector<std::string> navigations;
};

}  // namespace trawlix::test
