#pragma once

#include <string>

namespace trawlix {

// The desktop programs that find and start the user's web browser. Tests put scripts in their place.
struct BrowserPrograms {
  std::string mimeQuery = "xdg-mime";  // asked for the handler of text/html
  std::string opener = "xdg-open";     // started with the address as its only argument
};

// Opens address in the desktop's registered web browser as a separate process and returns at
// once. No shell is involved, so nothing in the address is ever interpreted. False only when no
// handler of HTML is registered (or the query cannot run); true otherwise, even when the browser
// then fails to start.
bool BrowseURL(const std::string &address, const BrowserPrograms &programs = {});

// What the user is told when BrowseURL finds no web browser: that none is set up, and the address,
// so that they can copy it into one themselves.
std::string NoBrowserMessage(const std::string &address);

}  // namespace trawlix
