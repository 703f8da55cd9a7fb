// Our RTF against other programs: pandoc writes RTF that we read, unrtf reads the RTF we write.
#include "text/RtfCodec.h"

#include "support/Files.h"
#include "text/RichTextSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

using test::Fragments;

// Fixture for both tests: a GUI application for Qt text documents, a helper that pipes bytes
// through an outside program, and a temporary directory for files handed to such a program.
class RtfInterop : public ::testing::Test {
protected:
  // Runs once for the suite, before either test builds a QTextDocument.
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }

  // Runs a program (installed by scripts/setup.sh) and returns what it printed.
  static QByteArray run(const QString &program, const QStringList &args, const QByteArray &input) {
    QProcess process;
    process.start(program, args);
    // A program that does not start marks the test failed but gives back empty output, so the
    // caller's own checks still run and report as well.
    if (!process.waitForStarted()) {
      ADD_FAILURE() << program.toStdString() << " is missing: run scripts/setup.sh";
      return {};
    }
    process.write(input);
    // Closing stdin lets a program that reads its input to the end finish; without it,
    // waitForFinished would sit out the full 60 seconds.
    process.closeWriteChannel();
    // A timeout or a nonzero exit is recorded, yet the output read so far is still returned;
    // stderr goes into the failure message.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
  }

  // Each line of text with its blanks run together, as an HTML reader shows it.
  static QStringList simplifiedLines(const QString &text) {
    // Only trailing empty lines are dropped, so an empty paragraph in the middle still counts: "a
    // b\n\nc\n\n" gives {"a b", "", "c"}.
    QStringList lines = text.split(QChar('\n'));
    for (QString &line : lines) line = line.simplified();
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

  QTemporaryDir dir_;
};

TEST_F(RtfInterop, ReadsPandocRtf) {
  // Markdown with a heading, bold, italic, strikeout, code, a link and a bullet item, plus
  // characters outside ASCII, one of them above 0xFFFF, so the RTF must carry both formatting and
  // escaped characters.
  const QString markdown = QStringLiteral(
      "# Heading\n\nPlain **bold** *italic* caf\u00e9 \u20ac \u4e2d\u6587 ") +
      QString::fromUcs4(U"\U0001D11E") +
      "\n\nSecond ~~gone~~ `code` [link](http://example.invalid/) paragraph\n\n- item one\n";
  const QByteArray rtf = run("pandoc", {"-f", "markdown", "-t", "rtf", "-s"}, markdown.toUtf8());
  QTextDocument doc;
  ASSERT_TRUE(ReadRtf(rtf, doc)) << rtf.toStdString();
  // After reading, markup is gone, the link leaves only its text, and the list item starts with a
  // bullet and a space.
  EXPECT_EQ(simplifiedLines(doc.toPlainText()),
            QStringList({"Heading",
                         QStringLiteral("Plain bold italic caf\u00e9 \u20ac \u4e2d\u6587 ") +
                             QString::fromUcs4(U"\U0001D11E"),
                         "Second gone code link paragraph", QStringLiteral("\u2022 item one")}))
      << rtf.toStdString();
  // Each style must sit on exactly the words that had it, so a fragment running past a styled word
  // fails; the heading must also be 18 points and the code Courier.
  for (const QTextFragment &f : Fragments(doc)) {
    const QString text = f.text();
    const QTextCharFormat format = f.charFormat();
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(format.fontWeight() == QFont::Bold, text == "Heading" || text == "bold");
    EXPECT_EQ(format.fontItalic(), text == "italic");
    EXPECT_EQ(format.fontStrikeOut(), text == "gone");
    EXPECT_EQ(format.fontUnderline(), text == "link");
    if (text == "code") {
      EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{"Courier"});
    }
    if (text == "Heading") {
      EXPECT_EQ(format.fontPointSize(), 18.0);
    }
  }
}

TEST_F(RtfInterop, UnrtfReadsTheSameTextFromOurRtf) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  cursor.insertText(QStringLiteral("caf\u00e9 \u20ac \u4e2d\u6587 ") + QString::fromUcs4(U"\U0001D11E") +
                    " {x} \\ a;b ");
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  // Colour, font family, centring and point size make the writer emit tables and paragraph
  // formatting, which unrtf must read past without losing text.
  bold.setForeground(QColor(200, 10, 30));
  bold.setFontFamilies(QStringList{"DejaVu Serif"});
  cursor.insertText(QStringLiteral("bold \u00fcber"), bold);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.insertBlock(centred, QTextCharFormat());
  QTextCharFormat italic;
  italic.setFontItalic(true);
  italic.setFontPointSize(20);
  cursor.insertText(QStringLiteral("centred \u00c5ngstr\u00f6m"), italic);
  // Two block breaks in a row leave an empty paragraph between the centred line and the last one;
  // simplifiedLines keeps it, so unrtf must give that empty line too.
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.insertBlock();
  cursor.insertText("after an empty paragraph");

  const std::string path = dir_.filePath("ours.rtf").toStdString();
  test::writeBytes(path, WriteRtf(doc).toStdString());
  QString html = QString::fromUtf8(run("unrtf", {"--html", QString::fromStdString(path)}, {}));
  // The body's lines, each through an HTML reader for the character references.
  html = html.mid(html.indexOf("<body>") + 6);
  html = html.left(html.indexOf("</body>"));
  // unrtf's own newlines are layout only: they are removed first, then each <br> becomes a line
  // end and every remaining tag goes.
  html.remove(QChar('\n')).replace("<br>", "\n").remove(QRegularExpression("<[^>]*>"));
  QStringList lines;
  for (const QString &line : html.split(QChar('\n'))) {
    // Each line goes through Qt's HTML reader so character references become characters and blanks
    // collapse as a browser shows them.
    QTextDocument decoded;
    decoded.setHtml(line);
    lines << decoded.toPlainText();
  }
  EXPECT_EQ(simplifiedLines(lines.join(QChar('\n'))), simplifiedLines(doc.toPlainText())) << html.toStdString();
}

}  // namespace
}  // namespace trawlix
