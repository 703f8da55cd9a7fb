/*
 * Reads a chosen import file up to a size cap and turns each failure into a FileError naming the
 * path.
 */
#include "platform/files/ImportFile.h"

#include "platform/files/TextFile.h"

#include <QFile>

namespace trawlix {

std::string ReadImportFile(const std::string &path, std::size_t maxBytes) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw FileError("Cannot read " + path + ": " + file.errorString().toStdString());
  const auto cap = static_cast<qint64>(maxBytes);
  // Asks for one byte past the cap, so a file of exactly maxBytes is told apart from a larger one;
  // a cap of 1048576 reads at most 1048577 bytes.
  const QByteArray bytes = file.read(cap + 1);
  if (bytes.size() > cap)
    throw FileError("The file " + path + " is larger than " + std::to_string(maxBytes >> 20) +
                    " MiB, too large to import");
  if (file.error() != QFileDevice::NoError)
    throw FileError("Cannot read " + path + ": " + file.errorString().toStdString());
  return bytes.toStdString();
}

}  // namespace trawlix
