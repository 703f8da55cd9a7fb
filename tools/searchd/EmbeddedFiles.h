#pragma once

#include <string_view>

namespace trawlix::searchd {

// The generated service description, as soapcpp2 wrote it (with its build-time address).
std::string_view EmbeddedDescription();
// The short user guide of the program, served at /pub/trawlix/Trawlix.htm.
std::string_view EmbeddedGuide();

}  // namespace trawlix::searchd
