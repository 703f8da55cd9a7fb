/*
 * Loads note bytes into a document, trying RTF first in rich mode and falling back to plain text
 * split into lines, and writes the document back as plain UTF-8 with CR LF endings.
 */
#include "text/MemoText.h"

#include "text/RtfCodec.h"
#include "text/TextLines.h"

#include <QStringList>
#include <QTextDocument>

namespace trawlix {

void LoadMemo(const QByteArray &bytes, MemoMode mode, QTextDocument &doc) {
  // ReadRtf leaves doc untouched when the bytes are not RTF, so that case falls through to plain
  // text.
  if (mode == MemoMode::Rich && ReadRtf(bytes, doc)) return;
  QStringList paragraphs;
  for (const std::string &line : SplitTextLines(bytes.toStdString()))
    paragraphs << QString::fromStdString(line);
  doc.setPlainText(paragraphs.join(QChar('\n')));
}

QByteArray MemoPlainText(const QTextDocument &doc) {
  // An empty document gives no bytes, not a lone CR LF.
  if (doc.isEmpty()) return {};
  QByteArray text = doc.toPlainText().toUtf8();
  text.replace('\n', "\r\n");
  return text + "\r\n";
}

}  // namespace trawlix
