/*
 * Connects the pane's pageVisited signal to the sender, reading the address, title and text when
 * the signal fires.
 */
#include "ui/history/VisitIndexing.h"

#include "platform/net/VisitedPageSender.h"
#include "browser/BrowserControl.h"

namespace trawlix {

void IndexPagesVisitedIn(BrowserControl &pane, VisitedPageSender &sender, QObject *context) {
  QObject::connect(&pane, &BrowserControl::pageVisited, context, [&pane, &sender] {
    // Without a snapshot, the page is sent with an empty title and text.
    const DocumentSnapshot *document = pane.Document();
    sender.pageLoaded(pane.LocationURL(), document ? document->title : std::string(),
                      document ? document->innerText : std::string());
  });
}

}  // namespace trawlix
