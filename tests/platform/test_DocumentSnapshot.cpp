/*
 * Checks how the QVariant answer of a page script becomes a document snapshot.
 * SnapshotFromScriptResult returns nothing for any answer that is not the script's record. A
 * record is converted field by field into UTF-8 strings, lists and image entries.
 */
#include "platform/archive/DocumentSnapshot.h"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

TEST(DocumentSnapshot, AnythingButTheScriptsRecordIsNoDocument) {
  for (const QVariant &answer :
       {QVariant(), QVariant(QStringLiteral("text")), QVariant(42), QVariant(QVariantList{1, 2}),
        QVariant(QVariantMap{{QStringLiteral("title"), QStringLiteral("no markup")}})}) {
    // An invalid QVariant has no type name, so the trace falls back to "null".
    SCOPED_TRACE(answer.typeName() ? answer.typeName() : "null");
    EXPECT_EQ(SnapshotFromScriptResult(answer), std::nullopt);
  }
}

TEST(DocumentSnapshot, TheScriptsRecordBecomesASnapshot) {
  const QVariantMap image{{QStringLiteral("id"), QStringLiteral("logo")},
                          {QStringLiteral("title"), QStringLiteral("Logo")},
                          {QStringLiteral("outerHTML"), QStringLiteral("<img id=\"logo\">")},
                          {QStringLiteral("src"), QStringLiteral("http://h.test/l.png")}};
  const QVariantMap record{
      {QStringLiteral("title"), QStringLiteral("Caf\u00e9")},
      {QStringLiteral("contentType"), QStringLiteral("text/html")},
      {QStringLiteral("innerText"), QStringLiteral("words")},
      {QStringLiteral("innerHTML"), QStringLiteral("<body>words</body>")},
      {QStringLiteral("links"), QVariantList{QStringLiteral("http://a.test/"),
                                             QStringLiteral("http://a.test/")}},
      {QStringLiteral("images"), QVariantList{image}},
      {QStringLiteral("selectionType"), QStringLiteral("Text")}};
  const auto snapshot = SnapshotFromScriptResult(record);
  ASSERT_TRUE(snapshot.has_value());
  // Qt text comes out as UTF-8 bytes, so the é in the title becomes the two bytes C3 A9.
  EXPECT_EQ(snapshot->title, "Caf\xc3\xa9");
  EXPECT_EQ(snapshot->innerHTML, "<body>words</body>");
  // Links keep their order, and a repeated link is not merged.
  EXPECT_EQ(snapshot->links, (std::vector<std::string>{"http://a.test/", "http://a.test/"}));
  ASSERT_EQ(snapshot->images.size(), 1u);
  EXPECT_EQ(snapshot->images[0].outerHTML, "<img id=\"logo\">");
  // The image's src field is what the snapshot holds as its address.
  EXPECT_EQ(snapshot->images[0].address, "http://h.test/l.png");
  EXPECT_EQ(snapshot->selectionType, "Text");
}

}  // namespace
}  // namespace trawlix
