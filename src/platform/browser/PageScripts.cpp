/*
 * Builds the JavaScript texts the program runs inside web pages. Each is made once and kept in a
 * function-local static. Snapshot embeds the selection-type expression, so both scripts report a
 * selection the same way. Snapshot answers null for a non-HTML root and for image, audio, video or
 * PDF documents.
 */
#include "platform/browser/PageScripts.h"

namespace trawlix {

namespace {

// A range of selected text is "Text", as the program calls it.
constexpr const char *kSelectionType =
    "(function () { var s = window.getSelection(); var t = s ? String(s.type) : 'None';"
    " return t === 'Range' ? 'Text' : t; })()";

}  // namespace

const QString &PageScripts::SelectionType() {
  // Latin-1 conversion suffices because the script text is plain ASCII.
  static const QString script = QString::fromLatin1(kSelectionType);
  return script;
}

const QString &PageScripts::Snapshot() {
  // The %1 below is replaced by the SelectionType expression, which is evaluated inside this
  // function when it runs.
  static const QString script = QStringLiteral(R"JS(
(function () {
  var d = document;
  var root = d.documentElement;
  if (!root || !(root instanceof HTMLElement)) return null;
  var type = String(d.contentType || "");
  if (/^(image|audio|video)\//.test(type) || type === "application/pdf") return null;
  var links = [];
  for (var i = 0; i < d.links.length; ++i) links.push(String(d.links[i].href));
  var images = [];
  for (var j = 0; j < d.images.length; ++j) {
    var im = d.images[j];
    images.push({id: String(im.id), title: String(im.title), outerHTML: String(im.outerHTML),
                 src: String(im.src)});
  }
  var selType = %1;
  return {title: String(d.title), contentType: type, innerText: String(root.innerText),
          innerHTML: String(root.innerHTML), links: links, images: images, selectionType: selType};
})()
)JS")
                                    .arg(SelectionType());
  return script;
}

// The marker becomes a quoted JavaScript string, so marker frame: logs "frame:" followed by the
// frame's address, and only from a subframe.
QString PageScripts::FrameWatcher(const QString &marker) {
  return QStringLiteral("if (window !== window.top) console.debug(%1 + location.href);")
      .arg(QLatin1Char('"') + marker + QLatin1Char('"'));
}

}  // namespace trawlix
