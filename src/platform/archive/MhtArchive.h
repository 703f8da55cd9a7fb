#pragma once

#include <stdexcept>
#include <string>

namespace trawlix {

// A web archive that could not be made; what() is the text for the user's message box.
class MhtError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Fetches address anew (the page only: no images, sounds, frames, objects or style sheets) and
// writes it to path as an MHTML web archive (RFC 2557), replacing an existing file. The archive
// locates the page at the address that finally answered, so that after a redirect its relative
// links still resolve. The file is
// written beside the target under a temporary name and renamed, so on any failure the old file
// stays as it was. http and https addresses are fetched; a file:// address is read from disk
// under the same size cap and archived the same way. Blocks; safe to call from any thread.
// Throws MhtError.
void SaveAddressAsMht(const std::string &address, const std::string &path);

// The archive's bytes for a page: html as served from address, contentType the Content-Type
// header it came with (may be empty). Lines end in CR LF; the page is quoted-printable with every
// byte kept, so decoding gives html back exactly.
std::string BuildMhtMessage(const std::string &address, const std::string &html,
                            const std::string &contentType);

}  // namespace trawlix
