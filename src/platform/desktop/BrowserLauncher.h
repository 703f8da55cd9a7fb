#pragma once

#include <QObject>

#include <functional>
#include <string>

namespace trawlix {

class Dialogs;

// The desktop programs that find and start the user's web browser. Tests put scripts in their place.
struct BrowserPrograms {
  std::string mimeQuery = "xdg-mime";  // asked for the handler of text/html
  std::string opener = "xdg-open";     // started with the address as its only argument
};

// Opens address in the desktop's registered web browser as a separate process and returns at
// once. No shell is involved, so nothing in the address is ever interpreted. False only when no
// handler of HTML is registered (or the query cannot run); true otherwise, even when the browser
// then fails to start.
//
// With a context object (on a thread with an event loop), the opener is watched for a few seconds
// without waiting for it, and outcome runs once on the context's thread, never after context is
// gone: outcome(false) when the opener cannot be started, or ends with an error or by a signal
// within those seconds; outcome(true) when it ends well, or still runs when they are over (it may
// run the browser itself, which is then left alone).
bool BrowseURL(const std::string &address, const BrowserPrograms &programs = {},
               QObject *context = nullptr, std::function<void(bool opened)> outcome = {});

// What the user is told when BrowseURL finds no web browser: that none is set up, and the address,
// so that they can copy it into one themselves.
std::string NoBrowserMessage(const std::string &address);

// What the user is told when the web browser could not open the address, with the address to copy.
std::string BrowserFailedMessage(const std::string &address);

// The desktop's web browser as the program uses it: BrowseURL, and a message with the address
// to copy (BrowserFailedMessage) when the opener then reports that it could not open it.
class DesktopBrowser : public QObject {
public:
  explicit DesktopBrowser(Dialogs &dialogs, BrowserPrograms programs = {},
                          QObject *parent = nullptr);

  // BrowseURL(address); false when no browser is registered, which the caller tells the user.
  bool browse(const std::string &address);
  // How many openers are still watched, for those who wait for the outcome.
  int openersWatched() const { return watched_; }

private:
  Dialogs &dialogs_;
  BrowserPrograms programs_;
  int watched_ = 0;
};

}  // namespace trawlix
