#pragma once

#include <string>

class QObject;
class QWebEngineProfile;

namespace trawlix {

// The one persistent browser profile of the program (cookies, cache, history of visits), kept in
// the user's data folder so that sign-ins and cached pages survive a restart.
class BrowserProfile {
public:
  // Settings the engine reads once, before the QApplication is made, the document scheme of the
  // local search service among them.
  static void PrepareEngine();

  // Picks how the browser panes reach the screen; call once the QApplication is made and before
  // the first pane. When the system's OpenGL is itself a software rasterizer, every repaint of a
  // window holding a pane (a blinking dot included) would make the CPU compose the whole window
  // through it; Qt Quick's own software renderer then costs a fraction. A QT_QUICK_BACKEND set by
  // the user wins.
  static void ChooseRenderer();

  // Whether an OpenGL renderer string names a software rasterizer rather than a graphics card.
  static bool IsSoftwareRenderer(const std::string &renderer);

  // $XDG_DATA_HOME/trawlix/browser (usually ~/.local/share/trawlix/browser).
  static std::string DefaultFolder();

  // The shared profile, made on first use in DefaultFolder() and owned by the application object.
  // Needs a running QApplication.
  static QWebEngineProfile *Shared();

  // A profile of its own in folder (made 0700), owned by parent; for a second, separate set of
  // pages. Every profile opens the local search service's document addresses.
  static QWebEngineProfile *Make(const std::string &folder, QObject *parent);
};

}  // namespace trawlix
