#include "app/CliModule.h"

#include "app/ArchiveModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace trawlix {

std::string CliProgramFolder() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

void *LoadCliModuleEntry(const char *module, const char *entry, const char *what,
                         std::string &problem) {
  const std::string path = (std::filesystem::path(CliProgramFolder()) / module).string();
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
