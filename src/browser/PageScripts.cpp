/*
 * Builds each page script once, on first use, as a QString: Snapshot embeds the selection-type
 * expression inside its record-building function, so both report the selection in the same words,
 * while FrameWatcher builds a new one-line script around each caller's marker. Each script is a
 * self-contained expression whose value is its answer.
 */
#include "browser/PageScripts.h"

namespace trawlix {

namespace {

// A range of selected text is "Text", as the program calls it.
constexpr const char *kSelectionType =
    "(function () { var s = window.getSelection(); var t = s ? String(s.type) : 'None';"
    " return t === 'Range' ? 'Text' : t; })()";

}  // namespace

// Built from the Latin-1 constant on the first call; every later call returns the same object.
const QString &PageScripts::SelectionType() {
  static const QString script = QString::fromLatin1(kSelectionType);
  return script;
}

// The %1 in the text is replaced by the selection expression, so selType holds that function's
// result; for images, a srcset of "a.jpg 1x, b.jpg 2x" with no usable src yields its first word,
// a.jpg, made absolute against the document's base.
const QString &PageScripts::Snapshot() {
  static const QString script = QStringLiteral(R"JS(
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
  var selType = %1;
  return {title: String(d.title), contentType: type, innerText: String(root.innerText),
          innerHTML: String(root.innerHTML), links: links, images: images, selectionType: selType,
          lastModified: String(d.lastModified)};
})()
)JS")
                                    .arg(SelectionType());
  return script;
}

// The quotes make the marker a string literal; the top window logs nothing, and each nested frame
// logs the marker followed by its own address.
QString PageScripts::FrameWatcher(const QString &marker) {
  return QStringLiteral("if (window !== window.top) console.debug(%1 + location.href);")
      .arg(QLatin1Char('"') + marker + QLatin1Char('"'));
}

}  // namespace trawlix
