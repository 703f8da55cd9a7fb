#pragma once

#include "peers/LoopbackSoapServer.h"
#include "platform/net/ServiceHosts.h"
#include "platform/settings/SettingsStore.h"
#include "browser/BrowserControl.h"
#include "support/FakeDialogs.h"
#include "support/PaneDriver.h"
#include "ui/ProgramState.h"
#include "ui/main/BrowserPane.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SearchPanel.h"
#include "ui/masterlist/MasterListPanel.h"
#include "ui/widgets/BlockingCall.h"
#include "ui/widgets/HtmlListBox.h"
#include "ui/widgets/Indicators.h"
#include "ui/widgets/TrackBar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trawlix::test {

// The entries of a combo box's list, in order.
inline QStringList items(const QComboBox *box) {
  QStringList list;
  for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
  return list;
}

// Whether object belongs to window itself, not to another window over it (pop-up menus count as
// part of the window that opens them).
inline bool ownedBy(const QObject *object, const QWidget *window) {
  for (const QObject *up = object->parent(); up != nullptr; up = up->parent()) {
    if (up == window) return true;
    const auto *widget = qobject_cast<const QWidget *>(up);
    if (widget != nullptr && widget->isWindow() && widget->windowType() != Qt::Popup) return false;
  }
  return false;
}

// The one control of window called name, found as a user would find it: by its name, in that
// window. Fails the test when there is none or more than one.
template <class T> T *control(const QWidget &window, const char *name) {
  QList<T *> found;
  for (T *candidate : window.findChildren<T *>(QString::fromUtf8(name)))
    if (ownedBy(candidate, &window)) found << candidate;
  EXPECT_EQ(found.size(), 1) << "control " << name;
  return found.isEmpty() ? nullptr : found.front();
}

// A main window over a fresh program folder and settings folder, with recorded dialogs and
// browser starts, and the hosts a test set before opening it.
class MainWindowTest : public ::testing::Test {
protected:
  MainWindowTest() : settings(settingsDir.path().toStdString()) {}
  ~MainWindowTest() override {
    mainPane.reset();
    window.reset();
    state.reset();
  }

  std::string programDir() const { return programFolder.path().toStdString() + "/"; }
  std::string file(const char *name) const { return programDir() + name; }

  // A key stored earlier, so that start-up neither asks nor warns.
  void storeKey(const std::string &key) {
    std::string error;
    ASSERT_TRUE(settings.setSecret("Google", "TheKey", key, error)) << error;
  }

  TForm1 &open() {
    state = std::make_unique<ProgramState>(settings, dialogs, programDir(), file("trawlix.db"));
    state->hosts = hosts;
    MainWindowContext context{*state, dialogs, settings,
                              [this](const std::string &url) {
                                browsed.push_back(url);
                                return browserRegistered;
                              },
                              runBlocking};
    context.beforeSearch = beforeSearch;
    context.indexBuild = indexBuild;
    context.sourcesChanged = sourcesChanged;
    window = std::make_unique<TForm1>(std::move(context));
    if (!takeKeptCopies) windowPart<MasterListPanel>("MasterListPanel").setTakeCopiesOnAdd(false);
    mainPane = std::make_unique<PaneDriver>(pane());
    return *window;
  }

  // A control of the main window by its name.
  template <class T> T *find(const char *name) const { return control<T>(*window, name); }
  // A panel or tool window of the main window by its name: the tool windows are windows of their
  // own, which find leaves out.
  template <class T> T &windowPart(const char *name) const {
    T *found = window->findChild<T *>(QString::fromUtf8(name));
    if (found == nullptr) throw std::runtime_error(std::string("no part called ") + name);
    return *found;
  }
  // The browser pane of the main window.
  BrowserControl &pane() const { return *find<BrowserControl>("Webbrowser1"); }

  // Points the search host at a loopback server: the window's to open, and the open window's,
  // which reads its state's hosts at each search.
  void searchAt(const LoopbackSoapServer &server) {
    hosts.searchApi = "127.0.0.1:" + std::to_string(server.port());
    if (state) state->hosts.searchApi = hosts.searchApi;
  }

  // Makes the window active as the window system would.
  void activate() {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
  }

  QTemporaryDir programFolder;
  QTemporaryDir settingsDir;
  SettingsStore settings;
  FakeDialogs dialogs;
  std::vector<std::string> browsed;
  bool browserRegistered = true;  // whether the desktop has a web browser to start
  // The hosts the program's state starts with at open(); the state's own are the window's from
  // then on.
  ServiceHosts hosts;
  std::unique_ptr<ProgramState> state;
  // How the window waits for a request; a test may hold the request to act during the wait.
  std::function<void(const std::function<void()> &)> runBlocking = RunBlocking;
  // What the program runs before each search (the local service's check); none by default.
  std::function<std::string()> beforeSearch;
  // How far the local service's index has come, as the program learns it; none by default.
  IndexBuildWatcher *indexBuild = nullptr;
  // What the program runs once the user stored other web sources; none by default.
  std::function<std::string()> sourcesChanged;
  // Whether a page added to the master list is fetched again for its kept copy, as the settings
  // say: only where a test asks, since the made-up addresses most tests collect would be looked
  // up beyond loopback.
  bool takeKeptCopies = false;
  std::unique_ptr<TForm1> window;
  // Pages for the main pane, its loads and what it was asked to open.
  std::unique_ptr<PaneDriver> mainPane;
};

}  // namespace trawlix::test
