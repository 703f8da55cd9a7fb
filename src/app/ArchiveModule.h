#pragma once

#include <cstddef>

// The web-archive writer as a module that trawlix-cli loads only for its mht command: libcurl and
// GMime bring dozens of libraries whose loading would otherwise slow every start of the command
// line program.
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
}
