#include "app/ArchiveModule.h"

#include "platform/MhtArchive.h"

#include <cstring>
#include <exception>

extern "C" __attribute__((visibility("default"))) int
trawlix_save_address_as_mht(const char *address, const char *path, char *error,
                            std::size_t errorSize) {
  const auto fail = [&](const char *text) {
    if (errorSize == 0) return 1;
    std::strncpy(error, text, errorSize - 1);
    error[errorSize - 1] = '\0';
    return 1;
  };
  try {
    trawlix::SaveAddressAsMht(address, path);
    return 0;
  } catch (const std::exception &e) {
    // Nothing may cross the module's edge as an exception.
    return fail(e.what());
  }
}
