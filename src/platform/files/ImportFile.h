#pragma once

#include <cstddef>
#include <string>

namespace trawlix {

// Reads a file the user chose to import, never more than maxBytes of it, so a huge file costs
// neither the memory nor the time to read it whole. Throws FileError (platform/files/TextFile.h) when
// it cannot be read or is larger than maxBytes, saying which.
std::string ReadImportFile(const std::string &path, std::size_t maxBytes);

}  // namespace trawlix
