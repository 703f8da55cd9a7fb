#pragma once

#include "peers/LoopbackHttpServer.h"
#include "peers/LoopbackSoapServer.h"
#include "browser/BrowserControl.h"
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
    QObject::connect(control<BrowserControl>(results(), "WebBrowser1"), &BrowserControl::NavigateComplete2, window.get(),
                     [this] { ++recordViews; });
  }

  TArrayListForm &results() { return windowPart<TArrayListForm>("ArrayListForm"); }
  TPreviewForm &preview() { return windowPart<TPreviewForm>("PreviewForm"); }

  // Fills the store as a search would: entry i is "Title i" at server page /page<i>, with the
  // service's number 100 + i; the lists are rebuilt and the slider covers the entries.
  void fill(int count) {
    ResultsStore &store = state->store;
    store.ClearResultsArray();
    for (int i = 0; i < count; ++i)
      store.AppendResult("Title " + std::to_string(i), server.url("/page" + std::to_string(i)),
                         "Snippet " + std::to_string(i), "", 100 + i);
    windowPart<SearchPanel>("SearchPanel").setSliderMaximum(count - 1);
    listStore();
    windowPart<SearchPanel>("SearchPanel").setHiddenLines(storeLines());
  }

  // The store's lines, line i for entry i, as a search lists them.
  QStringList storeLines() const {
    QStringList lines;
    for (int i = 0; i < state->store.ArrayCount(); ++i)
      lines << QString::fromStdString(state->store.ResultLine(i));
    return lines;
  }
  // The results window lists the store, as after a search.
  void listStore() { results().setResultLines(storeLines()); }

  // "Do Search" for a phrase on service, whose results point at pages of server.
  void doSearch(LoopbackSoapServer &service, int wanted) {
    service.setPageBase(server.url(""));
    searchAt(service);
    find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("phrase"));
    find<QSpinBox>("NumResultsEdit2")->setValue(wanted);
    find<QPushButton>("DoSearchButton2")->click();
  }

  // Waits until the record view has shown count more pages than before.
  bool recordShown(int before, int count = 1) {
    return waitUntil([&] { return recordViews >= before + count; });
  }

  LoopbackHttpServer server;
  int recordViews = 0;
};

}  // namespace trawlix::test
