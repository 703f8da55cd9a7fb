/*
 * Turns the map the page's snapshot script returns into a DocumentSnapshot, reading each field by
 * its key.
 */
#include "platform/archive/DocumentSnapshot.h"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace trawlix {

namespace {

std::string text(const QVariantMap &map, const char *key) {
  // A missing key gives an empty string.
  return map.value(QString::fromLatin1(key)).toString().toStdString();
}

}  // namespace

std::optional<DocumentSnapshot> SnapshotFromScriptResult(const QVariant &result) {
  if (result.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = result.toMap();
  // innerHTML is the one key required; without it the result counts as malformed, while any other
  // missing field is left empty.
  if (!map.contains(QStringLiteral("innerHTML"))) return std::nullopt;
  DocumentSnapshot snapshot;
  snapshot.title = text(map, "title");
  snapshot.contentType = text(map, "contentType");
  snapshot.innerText = text(map, "innerText");
  snapshot.innerHTML = text(map, "innerHTML");
  snapshot.selectionType = text(map, "selectionType");
  snapshot.lastModified = text(map, "lastModified");
  const QVariantList links = map.value(QStringLiteral("links")).toList();
  snapshot.links.reserve(static_cast<std::size_t>(links.size()));
  for (const QVariant &link : links) snapshot.links.push_back(link.toString().toStdString());
  // A missing links or images entry reads as an empty list, so the snapshot then has none.
  for (const QVariant &item : map.value(QStringLiteral("images")).toList()) {
    const QVariantMap image = item.toMap();
    snapshot.images.push_back(
        {text(image, "id"), text(image, "title"), text(image, "outerHTML"), text(image, "src")});
  }
  return snapshot;
}

}  // namespace trawlix
