#pragma once

#include <string>
#include <vector>

namespace trawlix {

// trawlix-cli mail --to ADDR [--cc ADDR] [--subject S] [--attach FILE] < BODY: sends standard
// input as a mail through the server and from the sender that mail.ini holds. Returns the exit
// status: 0 sent, 1 not sent, 2 a usage error.
int RunMailCommand(const std::vector<std::string> &args);

}  // namespace trawlix
