#pragma once

class QObject;

namespace trawlix {

class BrowserControl;
class VisitedPageSender;

// Sends every page that pane finishes loading (address, title and the text its document snapshot
// read) to sender, for as long as context lives. Only the pane the user reads is followed this
// way: previews and pop-ups are glimpses, not pages read.
void IndexPagesVisitedIn(BrowserControl &pane, VisitedPageSender &sender, QObject *context);

}  // namespace trawlix
