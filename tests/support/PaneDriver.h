#pragma once

#include "browser/BrowserControl.h"
#include "support/BrowserWait.h"
#include "support/Files.h"

#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

namespace trawlix::test {

// Drives one browser control in a test: writes pages as files, loads them and waits for them,
// and records what the control was asked to open and what it opened.
class PaneDriver {
public:
  explicit PaneDriver(BrowserControl &control) : control_(control) {
    QObject::connect(&control, &BrowserControl::NavigateComplete2, &context_,
                     [this] { ++completions; });
    QObject::connect(&control, &BrowserControl::BeforeNavigate2, &context_,
                     [this](const std::string &url) { navigations.push_back(url); });
    QObject::connect(&control, &BrowserControl::navigationRequested, &context_,
                     [this](const std::string &url) { requested.push_back(url); });
  }

  // A page in the driver's folder; returns its file address.
  std::string page(const std::string &name, const std::string &html) {
    const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
    writeBytes(path, html);
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
  }

  // Opens url and waits until its navigation (and count - 1 more, one per frame) completed.
  bool load(const std::string &url, int count = 1) {
    const int target = completions + count;
    control_.Navigate(url);
    return waitUntil([&] { return completions >= target; });
  }

  // Waits until count navigations in all have completed.
  bool completed(int count) {
    return waitUntil([&] { return completions >= count; });
  }

  std::string lastNavigation() const { return navigations.empty() ? "" : navigations.back(); }
  // Navigations start asynchronously: waits until the control was last sent to url.
  bool opened(const std::string &url) {
    return waitUntil([&] { return lastNavigation() == url; });
  }
  // Whether nothing was asked of the control since the last forget(). The control reports every
  // request at once, so there is nothing to wait for.
  bool openedNothing() const { return requested.empty(); }
  void forget() {
    navigations.clear();
    requested.clear();
  }

  QTemporaryDir folder;
  int completions = 0;                    // NavigateComplete2 so far
  std::vector<std::string> navigations;   // BeforeNavigate2, in order
  std::vector<std::string> requested;     // the addresses Navigate was called with, in order

private:
  QObject context_;  // the connections end with the driver
  BrowserControl &control_;
};

}  // namespace trawlix::test
