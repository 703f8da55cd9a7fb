#pragma once

#include "platform/net/LocalServiceHttp.h"
#include "text/DocumentScheme.h"

#include <optional>
#include <string>

namespace trawlix {

// The document scheme's addresses are plain text (text/DocumentScheme.h); what is kept here is
// where the user's own service answers now, which the program learns at run time.

// Where the user's own search service answers now, as the program proved it: documents are
// fetched from there, and results it sends are made port-free. Thread-safe.
void SetOwnDocumentService(std::optional<OwnSearchService> service);
std::optional<OwnSearchService> OwnDocumentService();

// A result's address as the program keeps it: port-free when it is a document of the user's own
// service or of the built-in default local service address, unchanged otherwise.
std::string KeptResultAddress(const std::string &url);

}  // namespace trawlix
