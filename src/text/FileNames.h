#pragma once

#include <string>

namespace trawlix {

// File-name rules of the page saves.

// When name contains ".", the text before the first "." followed by ext; otherwise name as it is
// (no extension is added): "page.old.htm" with ".htm" gives "page.htm".
std::string SwapExtension(const std::string &name, const std::string &ext);

// path with ext appended when path holds no "." anywhere, its folders included: a dotted folder
// name counts as an extension, so "/my.files/page" stays as it is.
std::string WithDefaultExtension(const std::string &path, const std::string &ext);

// The folder part of path, without a trailing "/" ("/" for a file in the root); empty when path
// names no folder.
std::string FolderOf(const std::string &path);

}  // namespace trawlix
