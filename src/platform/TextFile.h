#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace trawlix {

// A data file that could not be read or written; what() is the error's text for the user.
class FileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads a text file as lines. CR, LF and CR LF all end a line; a line break at the very end adds
// no empty line. Lines that are not UTF-8 were written in an older 8-bit encoding and are read as
// Latin-1. Throws FileError.
std::vector<std::string> ReadTextLines(const std::string &path);

// Splits text into lines by the same rules.
std::vector<std::string> SplitTextLines(const std::string &text);

// Writes lines, each ending in CR LF, to a temporary file beside the target and renames it over
// the target, so the file is always either complete or untouched. Throws FileError.
void WriteTextLines(const std::string &path, const std::vector<std::string> &lines);

// Writes bytes to path the same way: a temporary file renamed over the target. Throws FileError.
// In a folder the program keeps private (KeepFilesPrivateIn) the file is readable by its owner
// alone (0600), whatever the umask and its mode before; elsewhere a new file gets the usual mode
// and an existing one keeps its own.
void WriteFileAtomically(const std::string &path, const std::string &bytes);

}  // namespace trawlix
