#pragma once

#include <string>
#include <vector>

namespace trawlix {

struct OwnSearchService;

// The header lines ("Name: value") by which a request for target ("/path?query") proves to
// service that it comes from the user whose secret is in service.secretFile; none when there is
// no secret file or it cannot be read. Each call makes a fresh proof, good for one request.
std::vector<std::string> ServiceRequestProof(const OwnSearchService &service,
                                             const std::string &method, const std::string &target);

// The header lines ("Name: value") by which a request to url proves that it comes from this
// user, when url goes to the user's own search service as the program last found it (see
// SetOwnDocumentService); none for any other address, or when the secret cannot be read. Each
// call makes a fresh proof, good for one request.
std::vector<std::string> OwnServiceProof(const std::string &method, const std::string &url);

}  // namespace trawlix
