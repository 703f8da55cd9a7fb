#include "app/CliModule.h"

#include "app/ArchiveModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace trawlix {

void *LoadNetworkModuleEntry(const char *entry, std::string &problem) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string module = (self.parent_path() / TRAWLIX_ARCHIVE_MODULE).string();
  void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    problem = std::string("cannot load the network module: ") + ::dlerror();
    return nullptr;
  }
  void *address = ::dlsym(handle, entry);
  if (address == nullptr) problem = "cannot load the network module: " + module + " has no " + entry;
  return address;
}

}  // namespace trawlix
