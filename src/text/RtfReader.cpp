// The RTF reader: one pass over the bytes, the group nesting kept in a vector, never on the call
// stack, so that any depth of nesting costs memory in proportion to the input and no more.
#include "text/RtfCodec.h"

#include <QColor>
#include <QFont>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trawlix {

namespace {

// Characters 0x80-0x9F of Windows code page 1252, the code page of nearly every RTF file; the
// rest of it is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Turns the document's 8-bit text into Unicode in the code page it names.
class CodePage {
public:
  void select(int number) {
    decoder_.reset();
    if (number == 1252 || number <= 0) return;
    if (number == 65001) {
      decoder_.emplace(QStringDecoder::Utf8);
      return;
    }
    if (number == 10000) {
      selectMac();
      return;
    }
    const QByteArray digits = QByteArray::number(number);
    const QByteArray names[] = {"windows-" + digits, "cp" + digits, "ibm-" + digits};
    for (const QByteArray &name : names) {
      QStringDecoder decoder(name.constData());
      if (decoder.isValid()) {
        decoder_.emplace(std::move(decoder));
        return;
      }
    }
  }

  void selectMac() {
    decoder_.emplace("macintosh");
    if (!decoder_->isValid()) decoder_.reset();
  }

  // Appends bytes, decoded, to text.
  void decodeInto(std::string_view bytes, QString &text) {
    if (decoder_) {
      text += (*decoder_)(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
      return;
    }
    const qsizetype at = text.size();
    text.resize(at + static_cast<qsizetype>(bytes.size()));
    QChar *out = text.data() + at;
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      *out++ = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
  }

private:
  std::optional<QStringDecoder> decoder_;
};

// The code page of a font's character set, as a font table gives it; 0 where the document's own
// code page holds (the ANSI set, the default set, symbols).
int CharsetCodePage(int charset) {
  static const std::map<int, int> pages = {
      {77, 10000}, {128, 932}, {129, 949}, {130, 1361}, {134, 936}, {136, 950}, {161, 1253},
      {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
      {238, 1250}, {254, 437}, {255, 850}};
  const auto found = pages.find(charset);
  return found == pages.end() ? 0 : found->second;
}

// The font table: for each font number its family name and the code page of its character set.
// A document may list millions of fonts, so the names share one string and the numbers are found
// through an open-addressing table of plain integers: some 30 bytes a font besides its name,
// where a map of strings took several times the size of the table's text.
class FontTable {
public:
  // The font's name, empty when it has none.
  QStringView name(int id) const {
    const Font *font = find(id);
    return font ? QStringView(names_).sliced(static_cast<qsizetype>(font->nameStart),
                                                     font->nameLength) : QStringView();
  }
  // The code page of the font's character set; 0: the document's own.
  int codePage(int id) const {
    const Font *font = find(id);
    return font ? font->codePage : 0;
  }
  void setName(int id, QStringView name) {
    Font &font = at(id);
    // A font named again keeps the newer name; the old one stays in names_ unused.
    font.nameStart = static_cast<std::size_t>(names_.size());
    font.nameLength = static_cast<std::uint32_t>(name.size());
    names_ += name;
  }
  void setCodePage(int id, int page) { at(id).codePage = page; }

private:
  struct Font {
    std::size_t nameStart = 0;
    std::uint32_t nameLength = 0;
    int codePage = 0;
  };

  std::size_t slotOf(int id) const {
    // The high bits of a multiplicative hash: numbers in any pattern spread evenly.
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ull) >>
        (64 - std::countr_zero(slots_.size())));
    while (slots_[slot].index != 0 && slots_[slot].id != id) slot = (slot + 1) & mask;
    return slot;
  }

  const Font *find(int id) const {
    if (fonts_.empty()) return nullptr;
    const Slot &slot = slots_[slotOf(id)];
    return slot.index != 0 ? &fonts_[slot.index - 1] : nullptr;
  }

  Font &at(int id) {
    if (4 * (fonts_.size() + 1) > 3 * slots_.size()) grow();  // at most three quarters full
    Slot &slot = slots_[slotOf(id)];
    if (slot.index == 0) {
      fonts_.emplace_back();
      slot = Slot{id, static_cast<std::uint32_t>(fonts_.size())};
    }
    return fonts_[slot.index - 1];
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(16, 2 * old.size()), Slot{});
    for (const Slot &slot : old)
      if (slot.index != 0) slots_[slotOf(slot.id)] = slot;
  }

  struct Slot {
    int id = 0;
    std::uint32_t index = 0;  // 1 + the font's place in fonts_; 0: an empty slot
  };
  std::vector<Slot> slots_;
  std::vector<Font> fonts_;
  QString names_;
};

enum class Dest : unsigned char { Text, Skip, FontTable, ColorTable };

// The character formatting in force, as RTF states it.
struct CharState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int font = -1;       // index into the font table; -1: the document's default
  int halfPoints = 0;  // font size in half points; 0: the document's default
  int color = 0;       // index into the colour table; 0: the automatic colour
  bool operator==(const CharState &) const = default;
};

// What a group carries: it starts as a copy of the enclosing group's state and ends with it.
struct Group {
  CharState chr;
  Qt::Alignment align;  // empty: left, the default
  int uc = 1;           // fallback characters that follow each \uN
  Dest dest = Dest::Text;
};

enum class Word {
  Bold, Italic, Underline, UnderlineNone, Strike, Plain, Font, FontSize, Color, Red, Green, Blue,
  Pard, AlignLeft, AlignRight, AlignCenter, AlignJustify, Par, Line, Tab, Unicode, UnicodeSkip,
  AnsiCodePage, Ansi, Mac, Pc, Pca, FontCharset, Bin, FontTable, ColorTable, SkipDestination, Char
};

struct WordInfo {
  Word word;
  char16_t ch = 0;  // for Word::Char
};

const std::unordered_map<std::string_view, WordInfo> &Words() {
  static const std::unordered_map<std::string_view, WordInfo> words = [] {
    std::unordered_map<std::string_view, WordInfo> w = {
        {"b", {Word::Bold}}, {"i", {Word::Italic}}, {"ul", {Word::Underline}},
        {"ulnone", {Word::UnderlineNone}}, {"strike", {Word::Strike}}, {"striked", {Word::Strike}},
        {"plain", {Word::Plain}}, {"f", {Word::Font}}, {"fs", {Word::FontSize}},
        {"cf", {Word::Color}}, {"red", {Word::Red}}, {"green", {Word::Green}},
        {"blue", {Word::Blue}}, {"pard", {Word::Pard}}, {"ql", {Word::AlignLeft}},
        {"qr", {Word::AlignRight}}, {"qc", {Word::AlignCenter}}, {"qj", {Word::AlignJustify}},
        {"par", {Word::Par}}, {"sect", {Word::Par}}, {"page", {Word::Par}}, {"row", {Word::Par}},
        {"line", {Word::Line}}, {"tab", {Word::Tab}}, {"cell", {Word::Tab}},
        {"u", {Word::Unicode}}, {"uc", {Word::UnicodeSkip}}, {"ansicpg", {Word::AnsiCodePage}},
        {"ansi", {Word::Ansi}}, {"mac", {Word::Mac}}, {"pc", {Word::Pc}}, {"pca", {Word::Pca}},
        {"fcharset", {Word::FontCharset}},
        {"bin", {Word::Bin}}, {"fonttbl", {Word::FontTable}}, {"colortbl", {Word::ColorTable}},
        {"emdash", {Word::Char, 0x2014}}, {"endash", {Word::Char, 0x2013}},
        {"lquote", {Word::Char, 0x2018}}, {"rquote", {Word::Char, 0x2019}},
        {"ldblquote", {Word::Char, 0x201C}}, {"rdblquote", {Word::Char, 0x201D}},
        {"bullet", {Word::Char, 0x2022}}, {"emspace", {Word::Char, 0x2003}},
        {"enspace", {Word::Char, 0x2002}}, {"qmspace", {Word::Char, 0x2005}}};
    // Every kind of underline is shown as the one Qt has.
    for (std::string_view u : {"uld", "uldash", "uldashd", "uldashdd", "uldb", "ulth", "ulw",
                               "ulwave", "ulhwave", "ululdbwave", "ulthd", "ulthdash", "ulldash",
                               "ulthldash", "ulthdashd", "ulthdashdd"})
      w.emplace(u, WordInfo{Word::Underline});
    // Groups whose content is not text of the document.
    for (std::string_view d :
         {"stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer",
          "footerl", "footerr", "footerf", "footnote", "fldinst", "object", "objdata",
          "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "listtable",
          "listoverridetable", "rsidtbl", "generator", "pgdsctbl", "filetbl", "revtbl",
          "nonshppict", "falt", "annotation", "atnid", "atnauthor", "bkmkstart", "bkmkend", "xe",
          "tc", "txe", "template", "userprops", "docvar", "fontemb", "fontfile", "pntxta",
          "pntxtb", "mmathPr", "author", "operator", "title", "subject", "keywords", "comment",
          "doccomm"})
      w.emplace(d, WordInfo{Word::SkipDestination});
    return w;
  }();
  return words;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one document; see ReadRtf.
class Reader {
public:
  Reader(QByteArrayView bytes, QTextDocument &doc)
      : p_(bytes.constData()), end_(bytes.constData() + bytes.size()), cursor_(&doc) {}

  void run() {
    cursor_.beginEditBlock();
    while (p_ < end_) {
      const char c = *p_++;
      if (c == '{') {
        openGroup();
      } else if (c == '}') {
        if (!closeGroup()) break;  // the document's own group has ended
      } else if (c == '\\') {
        control();
      } else if (c != '\r' && c != '\n') {
        textByte(c);
      }
    }
    finishParagraph();
    cursor_.endEditBlock();
  }

private:
  void openGroup() {
    stack_.push_back(cur_);
    skip_ = 0;
  }

  bool closeGroup() {
    if (stack_.empty()) return false;
    // A font entry may lack its closing ";".
    if (cur_.dest == Dest::FontTable && stack_.back().dest != Dest::FontTable) commitPendingFont();
    cur_ = stack_.back();
    stack_.pop_back();
    skip_ = 0;
    return !stack_.empty();
  }

  void control() {
    if (p_ >= end_) return;
    if (!IsLetter(*p_)) {
      symbol(*p_++);
      return;
    }
    const char *start = p_;
    while (p_ < end_ && IsLetter(*p_)) ++p_;
    // A word longer than any real one is nobody's word; it is read and ignored.
    const std::string_view name =
        p_ - start <= 32 ? std::string_view(start, p_ - start) : std::string_view();
    bool negative = false;
    if (p_ + 1 < end_ && *p_ == '-' && IsDigit(p_[1])) {
      negative = true;
      ++p_;
    }
    bool hasParam = false;
    long long value = 0;
    for (; p_ < end_ && IsDigit(*p_); ++p_) {
      hasParam = true;
      // A parameter of any length is read in full; its value stops growing past what fits.
      if (value <= INT_MAX) value = value * 10 + (*p_ - '0');
    }
    if (p_ < end_ && *p_ == ' ') ++p_;
    value = std::min<long long>(value, INT_MAX);
    const int param = static_cast<int>(negative ? -value : value);
    if (skip_ > 0) {
      --skip_;
      return;
    }
    const auto &words = Words();
    const auto found = words.find(name);
    if (found != words.end()) word(found->second, hasParam, param);
  }

  void word(const WordInfo &info, bool hasParam, int param) {
    if (info.word == Word::Bin) {
      // Raw bytes follow, of the given count: never text, whatever their value.
      p_ += std::min<long long>(std::max(param, 0), end_ - p_);
      return;
    }
    if (cur_.dest == Dest::Skip) return;
    const bool on = !hasParam || param != 0;
    CharState &chr = cur_.chr;
    switch (info.word) {
      case Word::Bold: chr.bold = on; break;
      case Word::Italic: chr.italic = on; break;
      case Word::Underline: chr.underline = on; break;
      case Word::UnderlineNone: chr.underline = false; break;
      case Word::Strike: chr.strike = on; break;
      case Word::Plain: chr = CharState{}; break;
      case Word::Font:
        if (cur_.dest == Dest::FontTable) {
          commitPendingFont();
          fontId_ = param;
        } else {
          chr.font = param;
        }
        break;
      case Word::FontSize: chr.halfPoints = std::clamp(param, 0, 3276); break;
      case Word::Color: chr.color = std::max(param, 0); break;
      case Word::Red: rgb_[0] = std::clamp(param, 0, 255); rgbSet_ = true; break;
      case Word::Green: rgb_[1] = std::clamp(param, 0, 255); rgbSet_ = true; break;
      case Word::Blue: rgb_[2] = std::clamp(param, 0, 255); rgbSet_ = true; break;
      case Word::Pard: cur_.align = {}; break;
      case Word::AlignLeft: cur_.align = {}; break;
      case Word::AlignRight: cur_.align = Qt::AlignRight; break;
      case Word::AlignCenter: cur_.align = Qt::AlignHCenter; break;
      case Word::AlignJustify: cur_.align = Qt::AlignJustify; break;
      case Word::Par: endParagraph(); break;
      case Word::Line: unicode(QChar::LineSeparator); break;
      case Word::Tab: unicode(u'\t'); break;
      case Word::Char: unicode(info.ch); break;
      case Word::Unicode:
        // Values above 32767 are written as negative numbers.
        if (param >= -32768 && param <= 65535) unicode(char16_t(param < 0 ? param + 65536 : param));
        skip_ = cur_.uc;
        break;
      case Word::UnicodeSkip: cur_.uc = std::clamp(param, 0, 16); break;
      case Word::AnsiCodePage: codePage_.select(param); break;
      case Word::Ansi: codePage_.select(1252); break;
      case Word::Mac: codePage_.selectMac(); break;
      case Word::Pc: codePage_.select(437); break;
      case Word::Pca: codePage_.select(850); break;
      case Word::FontCharset:
        if (cur_.dest == Dest::FontTable) fontTable_.setCodePage(fontId_, CharsetCodePage(param));
        break;
      case Word::FontTable: cur_.dest = Dest::FontTable; break;
      case Word::ColorTable: cur_.dest = Dest::ColorTable; break;
      case Word::SkipDestination: cur_.dest = Dest::Skip; break;
      case Word::Bin: break;
    }
  }

  void symbol(char c) {
    if (c == '\'') {
      const int high = p_ < end_ ? HexValue(*p_) : -1;
      if (high < 0) return;
      ++p_;
      const int low = p_ < end_ ? HexValue(*p_) : -1;
      if (low < 0) return;  // half a byte: dropped
      ++p_;
      if (skip_ > 0) {
        --skip_;
        return;
      }
      const char byte = static_cast<char>(high * 16 + low);
      if (cur_.dest == Dest::FontTable) fontBytes_ += byte;  // even a ';': it is part of the name
      else if (cur_.dest == Dest::Text) text(byte);
      return;
    }
    if (c == '{' || c == '}' || c == '\\') {
      textByte(c);
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (c == '*') cur_.dest = Dest::Skip;
    else if (cur_.dest == Dest::Skip) return;
    else if (c == '~') unicode(0x00A0);
    else if (c == '_') unicode(0x2011);
    else if (c == '\r' || c == '\n') endParagraph();
  }

  void textByte(char c) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    switch (cur_.dest) {
      case Dest::Text:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') text(c);
        break;
      case Dest::FontTable:
        if (c == ';') commitFont();
        else fontBytes_ += c;
        break;
      case Dest::ColorTable:
        if (c == ';') commitColor();
        break;
      case Dest::Skip: break;
    }
  }

  // Text of the document in the format now in force.
  void text(char byte) {
    startText();
    bytes_ += byte;
  }

  void unicode(char16_t u) {
    if (cur_.dest == Dest::FontTable) {
      codePage_.decodeInto(fontBytes_, fontName_);
      fontBytes_.clear();
      fontName_ += QChar(u);
      return;
    }
    if (cur_.dest != Dest::Text) return;
    startText();
    flushBytes();
    run_ += QChar(u);
  }

  void startText() {
    if (cur_.chr == runState_) return;
    flushRun();
    runState_ = cur_.chr;
  }

  void flushBytes() {
    if (bytes_.empty()) return;
    codePageOf(runState_.font).decodeInto(bytes_, run_);
    bytes_.clear();
  }

  void flushRun() {
    flushBytes();
    if (run_.isEmpty()) return;
    cursor_.insertText(run_, format(runState_));
    run_.clear();
  }

  // Bytes of text are in the code page of their font's character set, else the document's.
  CodePage &codePageOf(int font) {
    const int number = fontTable_.codePage(font);
    if (number == 0) return codePage_;
    const auto [page, added] = fontDecoders_.try_emplace(number);
    if (added) page->second.select(number);
    return page->second;
  }

  QTextCharFormat format(const CharState &chr) const {
    QTextCharFormat f;
    if (chr.bold) f.setFontWeight(QFont::Bold);
    if (chr.italic) f.setFontItalic(true);
    if (chr.underline) f.setFontUnderline(true);
    if (chr.strike) f.setFontStrikeOut(true);
    if (const QStringView family = fontTable_.name(chr.font); !family.isEmpty())
      f.setFontFamilies(QStringList{family.toString()});
    if (chr.halfPoints > 0) f.setFontPointSize(chr.halfPoints / 2.0);
    if (chr.color > 0 && static_cast<std::size_t>(chr.color) < colors_.size() &&
        colors_[chr.color].isValid())
      f.setForeground(colors_[chr.color]);
    return f;
  }

  void endParagraph() {
    if (cur_.dest != Dest::Text) return;
    // A paragraph that ends unaligned in a run without formats ends as a separator in the run:
    // inserting the run, Qt starts each new block in the formats of the block the run starts
    // in and of the run, all default here, just as insertBlock below; but without the cost of
    // a cursor operation per paragraph, which is most of ours when paragraphs are short.
    if (!cur_.align && format(runState_).isEmpty()) {
      flushBytes();
      run_ += QChar::ParagraphSeparator;
      return;
    }
    finishParagraph();
    cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }

  void finishParagraph() {
    flushRun();
    if (cur_.align) {
      QTextBlockFormat block = cursor_.blockFormat();
      block.setAlignment(cur_.align);
      cursor_.setBlockFormat(block);
    }
  }

  void commitFont() {
    codePage_.decodeInto(fontBytes_, fontName_);
    fontTable_.setName(fontId_, QStringView(fontName_).trimmed());
    fontName_.clear();
    fontBytes_.clear();
  }

  void commitPendingFont() {
    if (!fontName_.isEmpty() || !fontBytes_.empty()) commitFont();
  }

  void commitColor() {
    colors_.push_back(rgbSet_ ? QColor(rgb_[0], rgb_[1], rgb_[2]) : QColor());
    rgb_ = {0, 0, 0};
    rgbSet_ = false;
  }

  const char *p_;
  const char *end_;
  QTextCursor cursor_;
  std::vector<Group> stack_;  // the enclosing groups' states, outermost first
  Group cur_;
  int skip_ = 0;  // fallback characters still to skip after a \uN
  CodePage codePage_;
  // The text not yet in the document: a run in one format, its last bytes not yet decoded.
  CharState runState_;
  QString run_;
  std::string bytes_;
  // The font and colour tables, and the entries being read.
  FontTable fontTable_;
  std::map<int, CodePage> fontDecoders_;  // code page number to its decoder
  int fontId_ = 0;
  QString fontName_;
  std::string fontBytes_;
  std::vector<QColor> colors_;
  std::array<int, 3> rgb_{};
  bool rgbSet_ = false;
};

}  // namespace

bool LooksLikeRtf(const QByteArray &bytes) {
  qsizetype i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' ||
                              bytes[i] == '\n'))
    ++i;
  return QByteArrayView(bytes).sliced(i).startsWith("{\\rtf");
}

bool ReadRtf(const QByteArray &bytes, QTextDocument &doc) {
  if (!LooksLikeRtf(bytes)) return false;
  // A whole new content is no step to undo, and recording one costs as much as the reading.
  const bool undo = doc.isUndoRedoEnabled();
  doc.setUndoRedoEnabled(false);
  doc.clear();
  Reader(QByteArrayView(bytes).sliced(bytes.indexOf('{')), doc).run();
  doc.setUndoRedoEnabled(undo);
  return true;
}

}  // namespace trawlix
