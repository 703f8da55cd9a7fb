#pragma once

#include <string>

class QApplication;

namespace trawlix {

// The read-only data installed with the program: share/trawlix beside the bin folder that holds
// the program, with a trailing separator; empty when there is none (a program run where it was
// built).
std::string InstalledDataFolder(const std::string &programFolder);

// Reads the settings, creates the program's windows in order, runs until the main window closes
// or the program is ended, and returns the exit status.
int RunProgram(QApplication &app);

}  // namespace trawlix
