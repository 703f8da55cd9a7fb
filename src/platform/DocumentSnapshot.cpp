/*
 * Produces the snapshot script and turns its result back into a DocumentSnapshot: the script, run
 * in the page, builds a plain record of strings and arrays, which the engine hands back as a
 * QVariant map, and SnapshotFromScriptResult copies each field out, so code working on the
 * snapshot needs no engine.
 */
#include "platform/DocumentSnapshot.h"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace trawlix {

const char *SelectionTypeScript() {
  // Selection types follow the words the program uses: a range of selected text is "Text".
  return "(function () { var s = window.getSelection(); var t = s ? String(s.type) : 'None';"
         " return t === 'Range' ? 'Text' : t; })()";
}

// Built once, on the first call, by splicing the selection-type expression between two raw-string
// halves so that selType holds its result.
const std::string &DocumentSnapshotScript() {
  // Runs in an isolated world, so nothing a page defines (a replaced Array.from, a getter on
  // document.links) can change what the program reads.
  static const std::string script = std::string(R"JS(
(function () {
  var d = document;
  var root = d.documentElement;
  if (!root || !(root instanceof HTMLElement)) return null;
  var type = String(d.contentType || "");
  if (/^(image|audio|video)\//.test(type) || type === "application/pdf") return null;
  var links = [];
  for (var i = 0; i < d.links.length; ++i) links.push(String(d.links[i].href));
  // The address an image shows: what the engine chose (srcset included) or its src; pages that
  // load pictures late keep the real address in data-src (src empty or a data: placeholder) or
  // only in srcset, which is resolved against the document's base as the engine would.
  function imageAddress(im) {
    var s = String(im.currentSrc || im.src || "");
    var lazy = im.getAttribute("data-src") || im.getAttribute("data-lazy-src") || "";
    if (lazy && (!im.getAttribute("src") || /^data:/i.test(s))) s = "";
    if (s) return s;
    var candidate = lazy;
    if (!candidate) {
      var set = im.getAttribute("srcset") || im.getAttribute("data-srcset") || "";
      candidate = set.trim().split(/\s+/)[0] || "";
    }
    if (!candidate) return "";
    try { return String(new URL(candidate, d.baseURI).href); } catch (e) { return candidate; }
  }
  var images = [];
  for (var j = 0; j < d.images.length; ++j) {
    var im = d.images[j];
    images.push({id: String(im.id), title: String(im.title), outerHTML: String(im.outerHTML),
                 src: imageAddress(im)});
  }
  var selType = )JS") + SelectionTypeScript() + R"JS(;
  return {title: String(d.title), contentType: type, innerText: String(root.innerText),
          innerHTML: String(root.innerHTML), links: links, images: images, selectionType: selType,
          lastModified: String(d.lastModified)};
})()
)JS";
  return script;
}

namespace {

// A missing key reads as an empty string, since the default QVariant converts to empty text.
std::string text(const QVariantMap &map, const char *key) {
  return map.value(QString::fromLatin1(key)).toString().toStdString();
}

}  // namespace

std::optional<DocumentSnapshot> SnapshotFromScriptResult(const QVariant &result) {
  // A script that returned null, as it does for documents that are not HTML, comes back as no map
  // and gives nullopt.
  if (result.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = result.toMap();
  // innerHTML is taken as the sign that the map is the snapshot record; any other key may be
  // absent and then reads as empty.
  if (!map.contains(QStringLiteral("innerHTML"))) return std::nullopt;
  DocumentSnapshot snapshot;
  snapshot.title = text(map, "title");
  snapshot.contentType = text(map, "contentType");
  snapshot.innerText = text(map, "innerText");
  snapshot.innerHTML = text(map, "innerHTML");
  snapshot.selectionType = text(map, "selectionType");
  snapshot.lastModified = text(map, "lastModified");
  // A missing or non-list links entry yields an empty list, so links stays empty.
  const QVariantList links = map.value(QStringLiteral("links")).toList();
  snapshot.links.reserve(static_cast<std::size_t>(links.size()));
  for (const QVariant &link : links) snapshot.links.push_back(link.toString().toStdString());
  // An entry that is not a map becomes an empty map and still adds an image with every field
  // empty; the script's src fills the image's address field.
  for (const QVariant &item : map.value(QStringLiteral("images")).toList()) {
    const QVariantMap image = item.toMap();
    snapshot.images.push_back(
        {text(image, "id"), text(image, "title"), text(image, "outerHTML"), text(image, "src")});
  }
  return snapshot;
}

}  // namespace trawlix
