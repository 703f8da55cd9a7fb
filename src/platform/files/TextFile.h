#pragma once

#include "text/TextLines.h"

#include <stdexcept>
#include <string>
#include <vector>

// Declared only: files on GMime include this header before GMime's, which no Qt header may precede.
class QByteArray;

namespace trawlix {

// A data file that could not be read or written; what() is the error's text for the user.
class FileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads a text file as lines, split as SplitTextLines splits them. Throws FileError.
std::vector<std::string> ReadTextLines(const std::string &path);

// A file's bytes. Throws FileError naming the file when it cannot be read.
QByteArray ReadFileBytes(const std::string &path);

// Writes lines, each ending in CR LF, to a temporary file beside the target and renames it over
// the target, so the file is always either complete or untouched. Throws FileError.
void WriteTextLines(const std::string &path, const std::vector<std::string> &lines);

// Writes bytes to path the same way: a temporary file renamed over the target. Throws FileError.
// In a folder the program keeps private (KeepFilesPrivateIn) the file is readable by its owner
// alone (0600), whatever the umask and its mode before; elsewhere a new file gets the usual mode
// and an existing one keeps its own.
void WriteFileAtomically(const std::string &path, const std::string &bytes);

}  // namespace trawlix
