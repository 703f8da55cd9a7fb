#pragma once

#include <string>

namespace trawlix {

// The folder for the program's data files, with a trailing separator: the program file's folder
// when the program may write there, otherwise (an installed program) the user's data folder for
// Trawlix, created when missing.
std::string ProgramDirFor(const std::string &programFolder, const std::string &userDataFolder);

// ProgramDirFor the running program and the user's XDG data folder.
std::string FindProgramDir();

}  // namespace trawlix
