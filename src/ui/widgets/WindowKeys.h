#pragma once

class QWidget;

namespace trawlix {

// Escape closes window as its close box would, the way the program's dialogs close on Escape;
// for the tool windows that are not dialogs. The window's closeEvent decides what closing means.
void CloseOnEscape(QWidget &window);

}  // namespace trawlix
