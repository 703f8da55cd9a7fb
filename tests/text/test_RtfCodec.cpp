/*
 * Checks ReadRtf, WriteRtf and SnapshotForRtf, which move a QTextDocument to and from RTF.
 * Round-trip tests write a document, read it into a new one, and require the formats to match and
 * a second writing to give the same bytes. Reading tests feed RTF as other writers produce it,
 * with code pages, Unicode escapes and fallback characters, and hostile input that must still be
 * read. A snapshot captures a document so it can be written on another thread while the document
 * changes. Bytes that are not RTF are refused and leave the document as it was.
 */
#include "text/RtfCodec.h"

#include "text/RichTextSupport.h"

#include <QColor>
#include <QFont>
#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace trawlix {
namespace {

using test::Fragments;

// RTF and the text it reads as.
struct TextCase {
  const char *name;
  QByteArray rtf;
  QString text;
};

class RtfCodec : public ::testing::Test {
protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }

  // Reads bytes that must be RTF.
  static void read(const QByteArray &rtf, QTextDocument &doc) { ASSERT_TRUE(ReadRtf(rtf, doc)); }

  // Uses EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void;
  // the text is returned even when reading failed.
  static QString textOf(const QByteArray &rtf) {
    QTextDocument doc;
    EXPECT_TRUE(ReadRtf(rtf, doc));
    return doc.toPlainText();
  }

  // The array size is a template parameter, so each test passes its own fixed array of cases.
  template <std::size_t N> static void expectTexts(const TextCase (&cases)[N]) {
    for (const TextCase &c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(textOf(c.rtf), c.text);
    }
  }

  // The format of the first fragment holding text.
  static QTextCharFormat formatOf(const QTextDocument &doc, const QString &text) {
    for (const QTextFragment &f : Fragments(doc))
      if (f.text().contains(text)) return f.charFormat();
    // A missing fragment is reported as a failure and an empty format is returned, so the calling
    // test goes on checking.
    ADD_FAILURE() << "no fragment holds " << text.toStdString();
    return {};
  }
};

// set gives a format one property; holds tells whether a read-back format has it.
struct FormatCase {
  const char *name;
  std::function<void(QTextCharFormat &)> set;
  std::function<bool(const QTextCharFormat &)> holds;
};

TEST_F(RtfCodec, EveryCharacterFormatSurvivesWritingAndReading) {
  // A pixel size of 20 must come back as 15 points, a ratio of 3 to 4, and a wavy underline need
  // only come back as some underline.
  const FormatCase cases[] = {
      {"bold", [](auto &f) { f.setFontWeight(QFont::Bold); },
       [](const auto &f) { return f.fontWeight() == QFont::Bold; }},
      {"italic", [](auto &f) { f.setFontItalic(true); }, [](const auto &f) { return f.fontItalic(); }},
      {"underline", [](auto &f) { f.setFontUnderline(true); },
       [](const auto &f) { return f.fontUnderline(); }},
      {"strike-out", [](auto &f) { f.setFontStrikeOut(true); },
       [](const auto &f) { return f.fontStrikeOut(); }},
      {"family", [](auto &f) { f.setFontFamilies(QStringList{"DejaVu Serif"}); },
       [](const auto &f) { return f.fontFamilies().toStringList() == QStringList{"DejaVu Serif"}; }},
      {"family with a semicolon", [](auto &f) { f.setFontFamilies(QStringList{"Odd;Font"}); },
       [](const auto &f) { return f.fontFamilies().toStringList() == QStringList{"Odd;Font"}; }},
      {"size", [](auto &f) { f.setFontPointSize(15.5); },
       [](const auto &f) { return f.fontPointSize() == 15.5; }},
      // As a web page pasted into the editor brings them.
      {"size in pixels", [](auto &f) { f.setProperty(QTextFormat::FontPixelSize, 20); },
       [](const auto &f) { return f.fontPointSize() == 15.0; }},
      {"wavy underline", [](auto &f) { f.setUnderlineStyle(QTextCharFormat::WaveUnderline); },
       [](const auto &f) { return f.fontUnderline(); }},
      {"colour", [](auto &f) { f.setForeground(QColor(200, 10, 30)); },
       [](const auto &f) {
         // Only a format that sets a foreground brush counts, so an unset colour never matches.
         return f.hasProperty(QTextFormat::ForegroundBrush) &&
                f.foreground().color() == QColor(200, 10, 30);
       }},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    QTextDocument doc;
    QTextCursor cursor(&doc);
    // "plain " and " tail" surround the formatted word, so the test can see that the format starts
    // and stops exactly at the word.
    cursor.insertText("plain ");
    QTextCharFormat format;
    c.set(format);
    cursor.insertText("word", format);
    // The empty format is given explicitly so " tail" takes none of the word's properties.
    cursor.insertText(" tail", QTextCharFormat());
    const QByteArray rtf = WriteRtf(doc);

    QTextDocument back;
    read(rtf, back);
    EXPECT_EQ(back.toPlainText(), "plain word tail");
    EXPECT_TRUE(c.holds(formatOf(back, "word")));
    EXPECT_FALSE(c.holds(formatOf(back, "plain")));
    EXPECT_FALSE(c.holds(formatOf(back, "tail")));
    // Writing what was read must give the same bytes, so reading keeps everything the writer
    // emits.
    EXPECT_EQ(WriteRtf(back), rtf) << rtf.toStdString();
  }
}

TEST_F(RtfCodec, ASnapshotWritesTheDocumentAsItWasOnAnyThread) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  cursor.insertText("plain ");
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setForeground(QColor(1, 2, 3));
  cursor.insertText(QStringLiteral("bold caf\u00e9 {x}"), bold);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.insertBlock(centred);
  cursor.insertText("centred", QTextCharFormat());
  // A table and a picture hold characters of their own between the paragraphs.
  QTextTable *table = cursor.insertTable(2, 2);
  // Only cell (1,1) gets text; the other three cells stay empty.
  table->cellAt(1, 1).firstCursorPosition().insertText("cell");
  cursor.movePosition(QTextCursor::End);
  cursor.insertText("after");
  cursor.insertImage(QStringLiteral("picture.png"));
  cursor.insertText("end");
  const QByteArray asItWas = WriteRtf(doc);
  // The snapshot is taken here, before any of the changes below.
  const RtfSnapshot snapshot = SnapshotForRtf(doc);

  // The document goes on changing after the snapshot.
  QTextCursor all(&doc);
  all.select(QTextCursor::Document);
  QTextCharFormat italic;
  italic.setFontItalic(true);
  all.mergeCharFormat(italic);
  all.setPosition(0);
  all.insertText("new ");
  // Makes sure the changes reach what is written, so the equality below proves the snapshot
  // ignored them.
  ASSERT_NE(WriteRtf(doc), asItWas);

  QByteArray written;
  // Written on another thread, which is joined before the result is compared.
  std::thread([&] { written = WriteRtf(snapshot); }).join();
  EXPECT_EQ(written, asItWas);
  QTextDocument back;
  read(written, back);
  // Each of the four table cells comes back as a paragraph of its own, three empty and then
  // "cell", and the picture leaves no text between "after" and "end".
  EXPECT_EQ(back.toPlainText(), QStringLiteral("plain bold caf\u00e9 {x}\ncentred\n\n\n\ncell\nafterend"));
  EXPECT_EQ(formatOf(back, "bold").fontWeight(), QFont::Bold);
  EXPECT_EQ(formatOf(back, "bold").foreground().color(), QColor(1, 2, 3));
  EXPECT_EQ(back.findBlockByNumber(1).blockFormat().alignment(), Qt::AlignHCenter);
  // The italic merged in after the snapshot is absent from what was written.
  EXPECT_FALSE(formatOf(back, "plain").fontItalic());
}

TEST_F(RtfCodec, AlignmentsAndParagraphsSurvive) {
  const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify};
  QTextDocument doc;
  QTextCursor cursor(&doc);
  for (const Qt::Alignment align : aligns) {
    QTextBlockFormat block;
    block.setAlignment(align);
    // A new document already holds one block, so the first alignment is set on it and each later
    // one opens a new block.
    if (align == Qt::AlignLeft) cursor.setBlockFormat(block);
    else cursor.insertBlock(block);
    // Each block's text is its alignment's flag value, so block i can be matched to aligns[i].
    cursor.insertText(QString::number(align.toInt()));
  }
  cursor.insertBlock(QTextBlockFormat());  // an empty last paragraph
  const QByteArray rtf = WriteRtf(doc);

  QTextDocument back;
  read(rtf, back);
  // The four aligned paragraphs and the empty last one.
  ASSERT_EQ(back.blockCount(), 5);
  for (int i = 0; i < 4; ++i) {
    const QTextBlock block = back.findBlockByNumber(i);
    EXPECT_EQ(block.text(), QString::number(aligns[i].toInt()));
    // Only the horizontal bits are compared, so other alignment bits set by reading do not matter.
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, aligns[i]);
  }
  EXPECT_EQ(WriteRtf(back), rtf);
}

TEST_F(RtfCodec, EveryCharacterSurvivesAsSevenBitRtf) {
  const QString text = QStringLiteral(
      "caf\u00e9 \u20ac5 \u4e2d\u6587 \u03a9 \u00ff \ufb01 \u2460 1\u00a02 "
      "tab\there \\ {braces} ;semi") +
      QString::fromUcs4(U"\U0001D11E") + QChar(QChar::LineSeparator) + "next line";
  QTextDocument doc;
  doc.setPlainText(text + "\nsecond paragraph\n\nafter an empty one");
  const QByteArray rtf = WriteRtf(doc);
  // Every written byte is below 0x80, so each other character must be escaped.
  for (const char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << rtf.toStdString();
  // Readers without Unicode see the base letter.
  EXPECT_TRUE(rtf.contains("\\u233\\'65")) << rtf.toStdString();

  QTextDocument back;
  read(rtf, back);
  // toRawText keeps the line separator distinct from the paragraph separators, so this also proves
  // the break inside the paragraph survived as a line break.
  EXPECT_EQ(back.toRawText(), doc.toRawText());
  EXPECT_EQ(WriteRtf(back), rtf);
}

TEST_F(RtfCodec, ReadsWhatOtherWritersProduce) {
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 "
      "Calibri;}{\\f1\\froman\\fcharset0 Times New Roman{\\*\\panose 02020603050405020304};}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
      "{\\stylesheet{ Normal;}{\\s1 heading 1;}}\r\n"
      "{\\info{\\title Secret title}{\\author Someone}}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
      "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Caf\\'e9 costs \\u8364?5, {\\b bold {\\i both}}"
      " \\cf1 red\\cf0  plain.\\par\r\n"
      "\\pard\\qc{\\f1\\fs32 Title}\\par\r\n"
      "\\pard{\\pict\\wmetafile8\\picw100 0123456789abcdef}{\\*\\shppict{\\pict\\pngblip 89504e47}}"
      "after {\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt link}}\\par\r\n"
      "\\ul under\\ulnone  \\strike gone\\strike0\\line x\\tab y\\emdash\\~\\{\\}\\\\\\par\r\n"
      "}\r\n";
  QTextDocument doc;
  read(rtf, doc);
  EXPECT_EQ(doc.toRawText(), QStringLiteral("Caf\u00e9 costs \u20ac5, bold both red plain.\u2029"
                                            "Title\u2029after link\u2029under gone\u2028x\ty"
                                            "\u2014\u00a0{}\\\u2029"));
  const QTextCharFormat cafe = formatOf(doc, "Caf");
  EXPECT_EQ(cafe.fontFamilies().toStringList(), QStringList{"Calibri"});
  // \fs counts half points: \fs22 gives 11 points, and \fs32 below gives 16.
  EXPECT_EQ(cafe.fontPointSize(), 11.0);
  EXPECT_EQ(cafe.fontWeight(), QFont::Normal);
  EXPECT_EQ(formatOf(doc, "bold").fontWeight(), QFont::Bold);
  EXPECT_FALSE(formatOf(doc, "bold").fontItalic());
  EXPECT_TRUE(formatOf(doc, "both").fontItalic());
  EXPECT_EQ(formatOf(doc, "both").fontWeight(), QFont::Bold);
  EXPECT_EQ(formatOf(doc, "red").foreground().color(), QColor(255, 0, 0));
  // \cf0 picks the colour table's empty first entry, which is read as no colour at all, so "plain"
  // sets no foreground.
  EXPECT_FALSE(formatOf(doc, "plain").hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_EQ(formatOf(doc, "Title").fontFamilies().toStringList(), QStringList{"Times New Roman"});
  EXPECT_EQ(formatOf(doc, "Title").fontPointSize(), 16.0);
  EXPECT_EQ(doc.findBlockByNumber(1).blockFormat().alignment(), Qt::AlignHCenter);
  // The \pard before the third paragraph clears the centring of the second.
  EXPECT_NE(doc.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_TRUE(formatOf(doc, "under").fontUnderline());
  EXPECT_TRUE(formatOf(doc, "gone").fontStrikeOut());
  EXPECT_FALSE(formatOf(doc, "gone").fontUnderline());
}

TEST_F(RtfCodec, DecodesCodePagesAndUnicodeFallbacks) {
  // Bytes go through the document's code page, 1252 when none is named, or through the \fcharset
  // of the current font; with code page 932 each pair of escaped bytes forms one character, four
  // bytes giving two characters. After "{\f2\'e1}" the group's end restores \f1, so "\'e2" is
  // decoded as in \f1 again.
  const TextCase cases[] = {
      {"code page 1252 by default", "{\\rtf1 \\'80\\'e9\\'9f}", QStringLiteral("\u20ac\u00e9\u0178")},
      {"raw 8-bit bytes", "{\\rtf1\\ansi caf\xe9}", QStringLiteral("caf\u00e9")},
      {"Cyrillic code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
       QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
      {"the character set of each font",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset204 "
       "Arial;}{\\f2\\fnil\\fcharset161 Arial;}}\\f0 caf\\'e9 \\f1\\'cf\\'f0\\'e8 {\\f2\\'e1}\\'e2}",
       QStringLiteral("caf\u00e9 \u041f\u0440\u0438 \u03b1\u0432")},
      {"double-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}",
       QStringLiteral("\u65e5\u672c")},
      {"two fallback characters", "{\\rtf1 a\\uc2\\u1046 xyb}", QStringLiteral("a\u0416b")},
      {"fallback in hex", "{\\rtf1 a\\u1046\\'3fb}", QStringLiteral("a\u0416b")},
      {"no fallback", "{\\rtf1 a\\uc0\\u1046 b}", QStringLiteral("a\u0416b")},
      {"fallback count ends with its group", "{\\rtf1 {\\uc3 a}\\u1046 ?b}", QStringLiteral("a\u0416b")},
      {"a group ends the skipping", "{\\rtf1 \\uc5\\u1046 x{y}z}", QStringLiteral("\u0416yz")},
      {"negative values and surrogate pairs", "{\\rtf1 \\u-10188?\\u-8930?\\u-4?}",
       QString::fromUcs4(U"\U0001D11E\uFFFC")},
  };
  expectTexts(cases);
}

TEST_F(RtfCodec, HostileInputNeverFailsAndKeepsWhatItCan) {
  QTextDocument sample;
  sample.setPlainText("first paragraph\nsecond one");
  const QByteArray whole = WriteRtf(sample);
  const QByteArray thousandDigits(1000, '7');
  // The truncated document keeps its text up to the cut, "sec" of "second". Text after the
  // outermost group closes is ignored, while groups left open keep theirs. 10 << 20 is 10,485,760
  // bytes of picture data to skip, and nesting 100,000 deep, closed or not, still yields the
  // innermost text.
  const TextCase cases[] = {
      {"truncated", whole.left(whole.indexOf("second") + 3), "first paragraph\nsec"},
      {"closed too often", "{\\rtf1 a}}}} b {{{ c", "a"},
      {"never closed", "{\\rtf1 {\\b a {\\i b", "a b"},
      {"ends in a backslash", "{\\rtf1 a\\", "a"},
      {"ends in half a hex byte", "{\\rtf1 a\\'4", "a"},
      {"huge picture", "{\\rtf1 before{\\pict\\pngblip " + QByteArray(10 << 20, 'a') + "}after}",
       "beforeafter"},
      {"deep nesting", "{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + " end}",
       "x end"},
      {"deep nesting never closed", "{\\rtf1 " + QByteArray(100000, '{') + "x", "x"},
      {"1,000-digit parameters", "{\\rtf1 \\fs" + thousandDigits + " big\\u" + thousandDigits +
                                     "?text\\uc" + thousandDigits + " \\cf-" + thousandDigits +
                                     " \\u-" + thousandDigits + " !}",
       "bigtext"},
      {"1,000-letter control word", "{\\rtf1 a\\" + QByteArray(1000, 'b') + " c}", "ac"},
      {"binary count past the end", "{\\rtf1 a\\bin" + thousandDigits + " xyz}", "a"},
      {"binary data holding braces", "{\\rtf1 a{\\*\\blob\\bin4 }}{{}b}", "ab"},
  };
  expectTexts(cases);
}

TEST_F(RtfCodec, PlainAndFormattedParagraphsGetTheSameBlocks) {
  // Plain paragraphs, empty ones, formatted runs and alignment before a paragraph's end in
  // every order: each block its text, its alignment and default formats besides.
  QTextDocument doc;
  // \qc before "centred" still holds for "after", since no \pard comes between them. In "{\qr
  // right}" the group closes before \par, so that block gets no alignment: the alignment counts as
  // it stands at the paragraph's end. The final \par leaves a tenth, empty block.
  read("{\\rtf1\\ansi plain one\\par\\par{\\b bold}\\par\\qc centred\\par after\\par"
       "\\pard left {\\i it}\\par\\par {\\qr right}\\par last\\par}",
       doc);
  struct Block {
    QString text;
    Qt::Alignment align;
  };
  const Block blocks[] = {{"plain one", {}}, {"", {}}, {"bold", {}},
                          {"centred", Qt::AlignHCenter}, {"after", Qt::AlignHCenter},
                          {"left it", {}}, {"", {}}, {"right", {}}, {"last", {}}, {"", {}}};
  ASSERT_EQ(doc.blockCount(), static_cast<int>(std::size(blocks)));
  for (int i = 0; i < doc.blockCount(); ++i) {
    SCOPED_TRACE(i);
    const QTextBlock block = doc.findBlockByNumber(i);
    EXPECT_EQ(block.text(), blocks[i].text);
    QTextBlockFormat expected;
    if (blocks[i].align) expected.setAlignment(blocks[i].align);
    EXPECT_EQ(block.blockFormat(), expected);
    // No run's format leaks into the block's own character format.
    EXPECT_EQ(block.charFormat(), QTextCharFormat());
  }
  EXPECT_EQ(formatOf(doc, "bold").fontWeight(), QFont::Bold);
  EXPECT_TRUE(formatOf(doc, "it").fontItalic());
  // "plain" keeps an entirely default format, with no font or size set.
  EXPECT_EQ(formatOf(doc, "plain"), QTextCharFormat());
}

TEST_F(RtfCodec, AFontTableOfThousandsOfFontsGivesEachRunItsFont) {
  // Numbers spread over the whole range, so that the table grows many times and numbers that
  // share their low bits meet; one font is named twice (the later name counts), one has only a
  // character set, one only a name that trims to nothing.
  QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl";
  // number(i) = i*65536 + i%7 - 196608 runs from -196608 for i = 0 to 327417857 for i = 4999; the
  // low 16 bits are just i%7, so only seven patterns occur. number(10) is 458755.
  const auto number = [](int i) { return i * 65536 + (i % 7) - 3 * 65536; };
  for (int i = 0; i < 5000; ++i)
    rtf += "{\\f" + QByteArray::number(number(i)) + "\\fnil Font" + QByteArray::number(i) + ";}";
  // Redefines number(10) with a character set and a new name, gives font -2 only a character set,
  // and gives font 7000000 a name of an escaped byte and blanks that trims to nothing.
  rtf += "{\\f" + QByteArray::number(number(10)) + "\\fcharset204 Renamed;}"
         "{\\f-2\\fcharset161}{\\f7000000 \\'20 ;}}";
  struct Run {
    int font;
    QByteArray bytes;
    QString family;  // empty: none
    QString text;
  };
  const Run runs[] = {
      {number(0), "first", "Font0", "first"},
      {number(4999), "last", "Font4999", "last"},
      {number(2), "\\'e9", "Font2", QStringLiteral("\u00e9")},
      {number(10), "\\'cf", "Renamed", QStringLiteral("\u041f")},
      {-2, "\\'e1", "", QStringLiteral("\u03b1")},
      {7000000, "blank", "", "blank"},
      {12345, "unlisted", "", "unlisted"},
  };
  for (const Run &run : runs)
    rtf += "{\\f" + QByteArray::number(run.font) + " " + run.bytes + "\\par}";
  rtf += "}";
  QTextDocument doc;
  read(rtf, doc);
  for (int i = 0; i < static_cast<int>(std::size(runs)); ++i) {
    SCOPED_TRACE(runs[i].bytes.toStdString());
    const QTextBlock block = doc.findBlockByNumber(i);
    EXPECT_EQ(block.text(), runs[i].text);
    // The family of the block's first fragment; an empty list means no family was set.
    const QStringList families = block.begin().fragment().charFormat().fontFamilies().toStringList();
    // "Renamed" replaces Font10 and its character set decodes "\'cf"; font -2 decodes by its
    // character set alone; the unlisted 12345 gets no family and the default code page.
    EXPECT_EQ(families, runs[i].family.isEmpty() ? QStringList() : QStringList{runs[i].family});
  }
}

TEST_F(RtfCodec, TextThatIsNotRtfIsRefusedAndTheDocumentKept) {
  // Empty input, plain text, a header that is not at the start, a cut-off header and bytes before
  // the brace are all refused.
  const QByteArray notRtf[] = {"", "plain notes", "hello {\\rtf1 x}", "{\\rt", "\xff\xfe{"};
  for (const QByteArray &bytes : notRtf) {
    SCOPED_TRACE(bytes.toStdString());
    QTextDocument doc;
    doc.setPlainText("kept");
    EXPECT_FALSE(ReadRtf(bytes, doc));
    // Refused input leaves the document as it was.
    EXPECT_EQ(doc.toPlainText(), "kept");
  }
  // Blanks and line breaks before the header are accepted, and a bare "{\rtf" reads as an empty
  // document.
  EXPECT_EQ(textOf("  \r\n{\\rtf"), "");
}

}  // namespace
}  // namespace trawlix
