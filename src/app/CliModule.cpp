#include "app/CliModule.h"

#include "app/ArchiveModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace trawlix {

std::string CliProgramFolder() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

namespace {

// Where a module may lie, in order. The installed place comes first, so that a module an older
// installation left beside the program is never taken for the one that belongs to it.
std::vector<std::string> CliModuleCandidates(const std::string &programFolder,
                                             const char *module) {
  const std::filesystem::path folder(programFolder);
  return {(folder.parent_path() / "lib/trawlix" / module).string(),
          (folder / module).string()};
}

}  // namespace

void *LoadCliModuleEntry(const char *module, const char *entry, const char *what,
                         std::string &problem) {
  const std::vector<std::string> candidates = CliModuleCandidates(CliProgramFolder(), module);
  // The first one there is loaded; with none there, the reason names the installed place.
  std::string path = candidates.front();
  for (const std::string &candidate : candidates) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) {
      path = candidate;
      break;
    }
  }
  void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    problem = std::string("cannot load ") + what + ": " + ::dlerror();
    return nullptr;
  }
  void *found = ::dlsym(handle, entry);
  if (found == nullptr)
    problem = std::string("cannot load ") + what + ": " + path + " has no " + entry;
  return found;
}

void *LoadNetworkModuleEntry(const char *entry, std::string &problem) {
  return LoadCliModuleEntry(TRAWLIX_ARCHIVE_MODULE, entry, "the network module", problem);
}

}  // namespace trawlix
