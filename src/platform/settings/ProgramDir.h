#pragma once

#include <string>

namespace trawlix {

// The folder for the program's data files, with a trailing separator: the program file's folder
// when the program may write there, otherwise (an installed program) the user's data folder for
// Trawlix, created (0700) when missing.
std::string ProgramDirFor(const std::string &programFolder, const std::string &userDataFolder);

// ProgramDirFor the running program and the user's XDG data folder.
std::string FindProgramDir();

// The user's data folder for Trawlix, without a trailing separator: $XDG_DATA_HOME/trawlix
// (usually ~/.local/share/trawlix). Not created here.
std::string UserDataFolder();

}  // namespace trawlix
