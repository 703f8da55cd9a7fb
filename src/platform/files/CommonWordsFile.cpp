/*
 * Reads the user's common-words list and seeds it from the program's shipped copy. Read and copy
 * failures come back as nullopt or false instead of exceptions.
 */
#include "platform/files/CommonWordsFile.h"

#include "platform/files/TextFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace trawlix {

std::optional<std::vector<std::string>> ReadCommonWordsFile(const std::string &path) {
  std::error_code error;
  // The error_code form does not throw, and a folder or missing path stops here before any read.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  try {
    return ReadTextLines(path);
  } catch (const FileError &) {
    return std::nullopt;
  }
}

// For example, "/usr/bin" with "words.txt" gives "/usr/bin/../share/trawlix/words.txt", normalised
// to "/usr/share/trawlix/words.txt".
std::string ShippedDataFile(const std::string &programFolder, const std::string &name) {
  return (std::filesystem::path(programFolder) / ".." / "share" / "trawlix" / name)
      .lexically_normal()
      .string();
}

bool ProvideCommonWordsFile(const std::string &programDir, const std::string &shipped) {
  const std::filesystem::path target = std::filesystem::path(programDir) / kCommonWordsFile;
  std::error_code error;
  // Anything of that name, even a broken link, is the user's.
  if (std::filesystem::symlink_status(target, error).type() !=
      std::filesystem::file_type::not_found)
    return false;
  std::ifstream in(shipped, std::ios::binary);
  std::ostringstream bytes;
  // The shipped file is read whole into memory; a missing or unreadable copy returns false before
  // anything is written.
  if (!in || !(bytes << in.rdbuf())) return false;
  try {
    WriteFileAtomically(target.string(), bytes.str());
  } catch (const FileError &) {
    return false;
  }
  return true;
}

}  // namespace trawlix
