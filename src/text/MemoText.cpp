#include "text/MemoText.h"

#include "platform/TextFile.h"
#include "text/RtfCodec.h"

#include <QFile>
#include <QStringList>
#include <QTextDocument>

namespace trawlix {

void LoadMemo(const QByteArray &bytes, MemoMode mode, QTextDocument &doc) {
  if (mode == MemoMode::Rich && ReadRtf(bytes, doc)) return;
  QStringList paragraphs;
  for (const std::string &line : SplitTextLines(bytes.toStdString()))
    paragraphs << QString::fromStdString(line);
  doc.setPlainText(paragraphs.join(QChar('\n')));
}

QByteArray MemoPlainText(const QTextDocument &doc) {
  if (doc.isEmpty()) return {};
  QByteArray text = doc.toPlainText().toUtf8();
  text.replace('\n', "\r\n");
  return text + "\r\n";
}

QByteArray ReadFileBytes(const std::string &path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw FileError("Cannot open file \"" + path + "\". " + file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw FileError("Cannot read file \"" + path + "\". " + file.errorString().toStdString());
  return bytes;
}

}  // namespace trawlix
