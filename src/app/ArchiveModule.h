#pragma once

#include <cstddef>

// The network side of trawlix-cli as a module that it loads only for the commands that need it
// (the web-archive writer, the page fetch): libcurl and GMime bring dozens of libraries whose
// loading would otherwise slow every start of the command line program.
extern "C" {

// The module's file name, looked for beside the program.
#define TRAWLIX_ARCHIVE_MODULE "trawlix-archive.so"
#define TRAWLIX_ARCHIVE_ENTRY "trawlix_save_address_as_mht"

// SaveAddressAsMht(address, path). Returns 0 on success; otherwise 1 with the error's text,
// cut to fit and always terminated, in error.
using TrawlixSaveAddressAsMht = int (*)(const char *address, const char *path, char *error,
                                        std::size_t errorSize);

int trawlix_save_address_as_mht(const char *address, const char *path, char *error,
                                std::size_t errorSize);

#define TRAWLIX_FETCH_ENTRY "trawlix_fetch_url"

// FetchUrl(url) with userAgent: hands the whole body to append(sink, bytes, size), in one or more
// pieces; nothing when the fetch failed.
using TrawlixFetchUrl = void (*)(const char *url, const char *userAgent,
                                 void (*append)(void *sink, const char *bytes, std::size_t size),
                                 void *sink);

void trawlix_fetch_url(const char *url, const char *userAgent,
                       void (*append)(void *sink, const char *bytes, std::size_t size),
                       void *sink);

#define TRAWLIX_OWN_SERVICE_ENTRY "trawlix_use_own_service"

// Where the user's own search service answers (a loopback address and port) and its secret's
// file, so that the module's fetches of its pages carry the user's proof (SetOwnDocumentService).
using TrawlixUseOwnService = void (*)(const char *address, int port, const char *secretFile);

void trawlix_use_own_service(const char *address, int port, const char *secretFile);
}
