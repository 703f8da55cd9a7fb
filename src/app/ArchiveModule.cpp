#include "app/ArchiveModule.h"

#include "platform/net/DocumentAddress.h"
#include "platform/archive/MhtArchive.h"
#include "web/FetchUrl.h"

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

extern "C" __attribute__((visibility("default"))) void
trawlix_fetch_url(const char *url, const char *userAgent,
                  void (*append)(void *sink, const char *bytes, std::size_t size), void *sink) {
  try {
    trawlix::WebHelper helper;
    helper.UserAgent = userAgent;
    std::string body;
    trawlix::FetchUrl(helper, url, body);
    append(sink, body.data(), body.size());
  } catch (const std::exception &) {
    // Nothing may cross the module's edge as an exception; a failed fetch gives no body.
  }
}

extern "C" __attribute__((visibility("default"))) void
trawlix_use_own_service(const char *address, int port, const char *secretFile) {
  try {
    trawlix::SetOwnDocumentService(trawlix::OwnSearchService{address, port, secretFile});
  } catch (const std::exception &) {
    // Nothing may cross the module's edge as an exception; fetches then carry no proof.
  }
}
