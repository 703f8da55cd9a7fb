// Reads an RTF file with our reader and prints its plain text: our side of bench/rtf_bench.sh.
// With --plain it reads a plain-text file into the same kind of document with Qt's own
// setPlainText instead: the floor that any reader building a Qt text document stands on.
#include "text/RtfCodec.h"

#include <QFile>
#include <QTextDocument>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  const bool plain = argc == 3 && std::strcmp(argv[1], "--plain") == 0;
  if (argc != 2 && !plain) {
    std::fprintf(stderr, "usage: rtf_text [--plain] FILE\n");
    return 2;
  }
  const char *path = argv[argc - 1];
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "rtf_text: cannot open %s\n", path);
    return 1;
  }
  QTextDocument doc;
  if (plain) {
    doc.setUndoRedoEnabled(false);
    doc.setPlainText(QString::fromUtf8(file.readAll()));
  } else if (!trawlix::ReadRtf(file.readAll(), doc)) {
    std::fprintf(stderr, "rtf_text: not RTF\n");
    return 1;
  }
  const QByteArray text = doc.toPlainText().toUtf8();
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
  std::fputc('\n', stdout);
  return 0;
}
