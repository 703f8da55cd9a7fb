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

// The snapshot from the result of the snapshot script (PageScripts::Snapshot); nullopt for null
// or anything malformed.
std::optional<DocumentSnapshot> SnapshotFromScriptResult(const QVariant &result);

}  // namespace trawlix
