#pragma once

class QApplication;

namespace trawlix {

// Reads the settings, creates the program's windows in order, runs until the main window closes
// or the program is ended, and returns the exit status.
int RunProgram(QApplication &app);

}  // namespace trawlix
