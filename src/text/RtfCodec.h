#pragma once

#include <QByteArray>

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

// The whole document as RTF.
QByteArray WriteRtf(const QTextDocument &doc);

}  // namespace trawlix
