#pragma once

#include <QByteArray>

#include <string>

class QTextDocument;

namespace trawlix {

// How the notes are read and written: as rich text (RTF) or as plain text.
enum class MemoMode { Rich, Plain };

// Replaces the document with a file's bytes. Rich: read as RTF, and as plain text when the bytes
// are not RTF. Plain: read as plain text, so RTF shows its control words. Plain text is UTF-8, or
// an older 8-bit text read as Latin-1 line by line; CR, LF and CR LF all end a paragraph.
void LoadMemo(const QByteArray &bytes, MemoMode mode, QTextDocument &doc);

// The document as plain UTF-8 text without formatting, each paragraph ending in CR LF.
QByteArray MemoPlainText(const QTextDocument &doc);

}  // namespace trawlix
