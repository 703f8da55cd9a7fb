// The RTF writer: 7-bit ASCII out, every character beyond it as \uN with an ASCII stand-in for
// readers that know no Unicode. Each run of text is a group of its own with its whole format, so
// the output depends only on the document, and reading it back and writing again gives the same.
#include "text/RtfCodec.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <optional>
#include <vector>

namespace trawlix {

namespace {

bool IsPlainAscii(char16_t u) { return u >= 0x20 && u < 0x7F && u != '\\' && u != '{' && u != '}'; }

// What a reader without Unicode shows: the base letter of an accented one, else "?".
char AsciiStandIn(QChar ch) {
  if (ch.isSurrogate()) return '?';
  const QString base = ch.decomposition();
  if (!base.isEmpty() && IsPlainAscii(base[0].unicode())) return static_cast<char>(base[0].unicode());
  return '?';
}

// Appends text escaped for RTF. In a font name a ";" would end the name, so it is written in hex.
void AppendText(QByteArray &out, QStringView text, bool fontName = false) {
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    if (fontName && u == ';') {
      out += "\\'3b";
    } else if (IsPlainAscii(u)) {
      out += static_cast<char>(u);
    } else if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u == QChar::LineSeparator) {
      out += "\\line ";
    } else if (u >= 0x80 && u != QChar::ObjectReplacementCharacter &&
               u != QChar::ParagraphSeparator) {
      // Values above 32767 go out as negative numbers, as readers expect. The stand-in is written
      // in hex: some readers skip a whole run of plain text after \uN, not one character.
      out += "\\u";
      out += QByteArray::number(static_cast<int>(static_cast<int16_t>(u)));
      out += "\\'";
      out += QByteArray::number(static_cast<unsigned char>(AsciiStandIn(ch)), 16);
    }
    // Other control characters and embedded objects have no place in the text.
  }
}

// Numbers the fonts and colours in order of first use.
class Tables {
public:
  explicit Tables(QString defaultFamily) { fonts_.push_back(std::move(defaultFamily)); }

  int font(const QString &family) {
    const auto found = fontIndex_.constFind(family);
    if (found != fontIndex_.constEnd()) return *found;
    fonts_.push_back(family);
    return *fontIndex_.insert(family, static_cast<int>(fonts_.size() - 1));
  }

  int color(QRgb rgb) {
    const auto found = colorIndex_.constFind(rgb);
    if (found != colorIndex_.constEnd()) return *found;
    colors_.push_back(rgb);
    return *colorIndex_.insert(rgb, static_cast<int>(colors_.size()));  // 0 is the automatic colour
  }

  QByteArray header() const {
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + QByteArray::number(i) + "\\fnil ";
      AppendText(out, fonts_[i], true);
      out += ";}";
    }
    out += "}\n{\\colortbl;";
    for (const QRgb rgb : colors_)
      out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
             "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
    out += "}\n";
    return out;
  }

private:
  QStringList fonts_;
  QHash<QString, int> fontIndex_;
  QList<QRgb> colors_;
  QHash<QRgb, int> colorIndex_;
};

// What a run's format holds of all the ways Qt keeps it: any underline style is an underline,
// and a size in pixels (pasted from a web page) a size in points at the usual 96 pixels an inch.
bool Underlined(const QTextCharFormat &f) {
  if (f.hasProperty(QTextFormat::TextUnderlineStyle))
    return f.underlineStyle() != QTextCharFormat::NoUnderline;
  return f.boolProperty(QTextFormat::FontUnderline);
}

int HalfPoints(const QTextCharFormat &f) {
  if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
    return qRound(f.fontPointSize() * 2);
  const int pixels = f.intProperty(QTextFormat::FontPixelSize);
  return pixels > 0 ? qRound(pixels * 1.5) : 0;
}

QByteArray FormatWords(const QTextCharFormat &f, Tables &tables) {
  QByteArray out;
  if (f.fontWeight() > QFont::Normal) out += "\\b";
  if (f.fontItalic()) out += "\\i";
  if (Underlined(f)) out += "\\ul";
  if (f.fontStrikeOut()) out += "\\strike";
  const QStringList families = f.fontFamilies().toStringList();
  if (!families.isEmpty() && !families.first().isEmpty())
    out += "\\f" + QByteArray::number(tables.font(families.first()));
  if (const int halfPoints = HalfPoints(f); halfPoints > 0)
    out += "\\fs" + QByteArray::number(halfPoints);
  if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
    out += "\\cf" + QByteArray::number(tables.color(f.foreground().color().rgb()));
  return out;
}

QByteArray AlignmentWord(Qt::Alignment align) {
  if (align & Qt::AlignJustify) return "\\qj";
  if (align & Qt::AlignHCenter) return "\\qc";
  if (align & Qt::AlignRight) return "\\qr";
  return {};
}

}  // namespace

RtfSnapshot SnapshotForRtf(const QTextDocument &doc) {
  RtfSnapshot snapshot;
  snapshot.defaultFamily = doc.defaultFont().family();
  snapshot.text = doc.toRawText();
  snapshot.formats = doc.allFormats();
  // Positions are counted along: the blocks cover the document one after the other, and asking a
  // block or a fragment for its own position is a search each time.
  int start = 0;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    int position = start;
    start += block.length();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const int length = fragment.length();
      snapshot.runs.push_back({position, length, fragment.charFormatIndex()});
      position += length;
    }
    snapshot.paragraphs.push_back({block.blockFormatIndex(), snapshot.runs.size()});
  }
  return snapshot;
}

QByteArray WriteRtf(const RtfSnapshot &snapshot) {
  const QString &family = snapshot.defaultFamily;
  Tables tables(family.isEmpty() ? QStringLiteral("Sans") : family);
  // Runs share a few formats: the words of each are made once, at its first use, so the fonts
  // and colours are still numbered in order of first use.
  std::vector<std::optional<QByteArray>> words(snapshot.formats.size());
  const auto wordsOf = [&](int index) -> QByteArray {
    if (index < 0 || index >= snapshot.formats.size()) return {};
    std::optional<QByteArray> &known = words[static_cast<std::size_t>(index)];
    if (!known) known = FormatWords(snapshot.formats[index].toCharFormat(), tables);
    return *known;
  };
  const QStringView text(snapshot.text);
  QByteArray body;
  std::size_t run = 0;
  for (std::size_t p = 0; p < snapshot.paragraphs.size(); ++p) {
    const RtfSnapshot::Paragraph &paragraph = snapshot.paragraphs[p];
    if (p > 0) body += "\\par\n";
    const QTextFormat &block = snapshot.formats.value(paragraph.format);
    body += "\\pard" + AlignmentWord(block.toBlockFormat().alignment());
    for (; run < paragraph.runsEnd && run < snapshot.runs.size(); ++run) {
      const RtfSnapshot::Run &r = snapshot.runs[run];
      const QByteArray format = wordsOf(r.format);
      body += '{';
      if (!format.isEmpty()) body += format + ' ';
      // A run reaching outside the text (no snapshot of a document has one) is cut to it.
      const qsizetype from = std::clamp<qsizetype>(r.position, 0, text.size());
      AppendText(body, text.sliced(from, std::clamp<qsizetype>(r.length, 0, text.size() - from)));
      body += '}';
    }
  }
  return tables.header() + body + "}\n";
}

QByteArray WriteRtf(const QTextDocument &doc) { return WriteRtf(SnapshotForRtf(doc)); }

}  // namespace trawlix
