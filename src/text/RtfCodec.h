#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextFormat>

#include <vector>

class QTextDocument;

namespace trawlix {

// Our own reader and writer of rich-text (RTF) files, for the notes.
//
// The writer keeps paragraphs, alignment, bold, italic, underline, strike-out, font family and
// size, text colour, tabs and line breaks, and every Unicode character (as \uN with an ASCII
// fallback), in 7-bit ASCII that any RTF reader takes.
//
// The reader takes what the writer writes and what common writers produce. What it does not
// understand it skips; it works in one pass over the bytes with no recursion, so any input,
// however broken or deeply nested, is read in time linear in its size.

// Reads RTF bytes into doc, replacing its content, and returns true; a truncated file gives what
// it holds. Returns false, leaving doc untouched, when the bytes do not start as RTF.
bool ReadRtf(const QByteArray &bytes, QTextDocument &doc);

// Whether bytes start as an RTF document ("{\rtf", after blanks).
bool LooksLikeRtf(const QByteArray &bytes);

// What the writer needs of a document, as a value of its own. Taking it costs a fraction of
// writing the RTF (no escaping, no format words, one copy of the text), and it holds only
// implicitly shared Qt values, so it may be written on another thread while the document, on its
// own thread, goes on changing.
struct RtfSnapshot {
  // A stretch of text in one character format.
  struct Run {
    int position;  // in text
    int length;
    int format;    // index into formats
  };
  // A paragraph: its format and the runs up to runsEnd (those after the previous paragraph's).
  struct Paragraph {
    int format;  // index into formats
    std::size_t runsEnd;
  };

  QString defaultFamily;        // the family of the document's default font
  QString text;                 // the document's text, indexed by document position
  QList<QTextFormat> formats;   // the document's formats, by index
  std::vector<Paragraph> paragraphs;
  std::vector<Run> runs;
};

// The document as the writer needs it; on the document's thread.
RtfSnapshot SnapshotForRtf(const QTextDocument &doc);

// The snapshot as RTF; on any thread.
QByteArray WriteRtf(const RtfSnapshot &snapshot);

// The whole document as RTF.
QByteArray WriteRtf(const QTextDocument &doc);

}  // namespace trawlix
