#pragma once

#include <string>

class QObject;
class QWebEngineProfile;

namespace trawlix {

// The one persistent browser profile of the program (cookies, cache, history of visits), kept in
// the user's data folder so that sign-ins and cached pages survive a restart.
class BrowserProfile {
public:
  // Settings the engine reads once, before the QApplication is made.
  static void PrepareEngine();

  // $XDG_DATA_HOME/trawlix/browser (usually ~/.local/share/trawlix/browser).
  static std::string DefaultFolder();

  // The shared profile, made on first use in DefaultFolder() and owned by the application object.
  // Needs a running QApplication.
  static QWebEngineProfile *Shared();

  // A profile of its own in folder, owned by parent; for a second, separate set of pages.
  static QWebEngineProfile *Make(const std::string &folder, QObject *parent);
};

}  // namespace trawlix
