#pragma once

#include <optional>
#include <string>
#include <vector>

class QVariant;

namespace trawlix {

// One image of a page as the page's tools read it.
struct PageImage {
  std::string id;
  std::string title;
  std::string outerHTML;
  std::string address;  // absolute: the picture it shows (srcset and late-loading sources too)
};

// A copy of what the program reads of a loaded HTML document, taken in one go by one script, so
// that window-free code can work on a page without touching the browser engine.
struct DocumentSnapshot {
  std::string title;
  std::string contentType;
  std::string innerText;   // of the root element
  std::string innerHTML;   // of the root element
  std::vector<std::string> links;  // absolute addresses, in document order, duplicates kept
  std::vector<PageImage> images;
  // "Text" while the user has text selected, "None" or "Caret" otherwise.
  std::string selectionType;
  // When the page last changed as the engine knows it ("MM/DD/YYYY hh:mm:ss", local time): the
  // server's Last-Modified, a file's time, or the time of loading when nothing says.
  std::string lastModified;
};

// The script that takes the snapshot. It returns null for a document that is not HTML (an image
// or a media file shown on its own, an XML tree), so such a page reads as no document at all.
const std::string &DocumentSnapshotScript();

// A script that reads only the selection's type, in the snapshot's words; for the frequent
// selection changes, where a whole snapshot would cost too much on a large page.
const char *SelectionTypeScript();

// The snapshot from the script's result; nullopt for null or anything malformed.
std::optional<DocumentSnapshot> SnapshotFromScriptResult(const QVariant &result);

}  // namespace trawlix
