// Reads an RTF file with our reader and prints its plain text: our side of bench/rtf_bench.sh.
#include "text/RtfCodec.h"

#include <QFile>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rtf_text FILE\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "rtf_text: cannot open %s\n", argv[1]);
    return 1;
  }
  QTextDocument doc;
  if (!trawlix::ReadRtf(file.readAll(), doc)) {
    std::fprintf(stderr, "rtf_text: not RTF\n");
    return 1;
  }
  const QByteArray text = doc.toPlainText().toUtf8();
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
  std::fputc('\n', stdout);
  return 0;
}
