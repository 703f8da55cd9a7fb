/*
 * String rules for naming saved pages, working only by the first "." and the last "/".
 */
#include "text/FileNames.h"

namespace trawlix {

std::string SwapExtension(const std::string &name, const std::string &ext) {
  const std::size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot) + ext;
}

std::string WithDefaultExtension(const std::string &path, const std::string &ext) {
  return path.find('.') == std::string::npos ? path + ext : path;
}

std::string FolderOf(const std::string &path) {
  // The last slash ends the folder: "/a/b/c.htm" gives "/a/b".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace trawlix
