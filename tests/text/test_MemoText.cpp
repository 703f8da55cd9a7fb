/*
 * Checks LoadMemo, which fills a QTextDocument from file bytes according to MemoMode, and
 * MemoPlainText, which writes a document back as bytes. In rich mode RTF is parsed into formatted
 * text and other bytes are read as plain text; in plain mode any file is taken as text. Plain text
 * written and loaded again must give back the same text.
 */
#include "text/MemoText.h"

#include "text/RichTextSupport.h"

#include <QTextCursor>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

class MemoText : public ::testing::Test {
protected:
  // Text documents and fonts need a Qt GUI application, set up once before the suite's tests run.
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

TEST_F(MemoText, LoadingFollowsTheMode) {
  const struct {
    const char *name;
    QByteArray bytes;
    MemoMode mode;
    QString text;
    bool bold;  // whether the first character comes out bold
  } cases[] = {
      {"RTF read as rich text", "{\\rtf1 {\\b bold}\\par next}", MemoMode::Rich, "bold\nnext", true},
      {"RTF read as plain text", "{\\rtf1 {\\b bold}}", MemoMode::Plain, "{\\rtf1 {\\b bold}}", false},
      {"plain text read as rich text", "one\r\ntwo\rthree\nfour\r\n", MemoMode::Rich,
       "one\ntwo\nthree\nfour", false},
      {"8-bit text", "caf\xe9\r\n", MemoMode::Plain, QStringLiteral("caf\u00e9"), false},
      {"UTF-8 text", "caf\xc3\xa9", MemoMode::Rich, QStringLiteral("caf\u00e9"), false},
      {"empty file", "", MemoMode::Rich, "", false},
  };
  // CR, LF and CR LF all break lines and a final break adds no empty paragraph; a byte that is not
  // valid UTF-8 is read as 8-bit text.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QTextDocument doc;
    // The old text shows that loading replaces what the document held, even when the file is
    // empty.
    QTextCursor(&doc).insertText("old");
    LoadMemo(c.bytes, c.mode, doc);
    EXPECT_EQ(doc.toPlainText(), c.text);
    QTextCursor first(&doc);
    // A cursor's charFormat is that of the character before it, so it is moved past the first
    // character to read that character's format.
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().fontWeight() == QFont::Bold, c.bold);
  }
}

TEST_F(MemoText, PlainTextEndsEveryParagraphWithCrLfAndReadsBack) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText(QStringLiteral("caf\u00e9 "), bold);
  cursor.insertText("plain");
  cursor.insertBlock();
  cursor.insertBlock();
  cursor.insertText("third");
  const QByteArray text = MemoPlainText(doc);
  // Formatting is dropped, text is UTF-8, and every paragraph, the empty one and the last one
  // included, ends with CR LF.
  EXPECT_EQ(text, "caf\xc3\xa9 plain\r\n\r\nthird\r\n");
  QTextDocument back;
  LoadMemo(text, MemoMode::Plain, back);
  EXPECT_EQ(back.toPlainText(), doc.toPlainText());
  // An empty document gives no bytes at all, not a lone CR LF.
  EXPECT_EQ(MemoPlainText(QTextDocument()), "");
}

}  // namespace
}  // namespace trawlix
