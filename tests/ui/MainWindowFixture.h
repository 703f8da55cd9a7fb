#pragma once

#include "peers/LoopbackSoapServer.h"
#include "platform/BlockingCall.h"
#include "platform/ServiceHosts.h"
#include "platform/SettingsStore.h"
#include "support/FakeDialogs.h"
#include "ui/MainWindow.h"
#include "ui/TrackBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trawlix::test {

// The entries of a combo box's list, in order.
inline QStringList items(const QComboBox *box) {
  QStringList list;
  for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
  return list;
}

// A main window over a fresh program folder and settings folder, with recorded dialogs and
// browser starts. The hosts and the current folder are put back afterwards.
class MainWindowTest : public ::testing::Test {
protected:
  MainWindowTest() : settings(settingsDir.path().toStdString()) {
    savedHosts = CurrentHosts();
    savedCwd = QDir::currentPath();
  }
  ~MainWindowTest() override {
    window.reset();
    SetCurrentHosts(savedHosts);
    QDir::setCurrent(savedCwd);
  }

  std::string programDir() const { return programFolder.path().toStdString() + "/"; }
  std::string file(const char *name) const { return programDir() + name; }

  // A key stored earlier, so that start-up neither asks nor warns.
  void storeKey(const std::string &key) {
    std::string error;
    ASSERT_TRUE(settings.setSecret("Google", "TheKey", key, error)) << error;
  }

  TForm1 &open() {
    MainWindowContext context{dialogs, settings, programDir(),
                              [this](const std::string &url) {
                                browsed.push_back(url);
                                return true;
                              },
                              RunBlocking};
    window = std::make_unique<TForm1>(std::move(context));
    return *window;
  }

  // Points the search host at a loopback server.
  static void searchAt(const LoopbackSoapServer &server) {
    ServiceHosts hosts;
    hosts.searchApi = "127.0.0.1:" + std::to_string(server.port());
    SetCurrentHosts(hosts);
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
  std::unique_ptr<TForm1> window;
  ServiceHosts savedHosts;
  QString savedCwd;
};

}  // namespace trawlix::test
