#pragma once

#include <QString>

namespace trawlix {

// Every script the program runs in a page, kept in one place: what they read and how they answer
// is part of the program's contract with the engine, so it is reviewed here and nowhere else.
// They run in the application's isolated world, where nothing a page defines (a replaced
// Array.from, a getter on document.links) changes what the program reads.
class PageScripts {
public:
  // Returns the snapshot of the document as a record that SnapshotFromScriptResult reads, or
  // null for a document that is not HTML (an image or a media file on its own, an XML tree), so
  // such a page reads as no document at all.
  static const QString &Snapshot();
  // Returns only the selection's type in the snapshot's words ("Text" for selected text); for
  // the frequent selection changes, where a whole snapshot would cost too much on a large page.
  static const QString &SelectionType();
  // Injected into every frame: a frame inside the page reports the end of its loading on the
  // console, its address after marker.
  static QString FrameWatcher(const QString &marker);
};

}  // namespace trawlix
