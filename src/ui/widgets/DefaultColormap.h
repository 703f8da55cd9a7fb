#pragma once

#include <QObject>

namespace trawlix {

// Puts every top-level window of the program on the screen's default colormap under X11.
// Qt's X11 plugin gives each window a private colormap of the same visual; screen readers that
// handle several colormaps (xwd, which testers and bug reports use) then read a window lying
// wholly inside another through the lower one, and show it black. One colormap for the screen,
// as most X clients have, reads back as it is shown. Does nothing on other platforms and for
// windows of another visual (translucent ones need their own colormap).
class DefaultColormap final : public QObject {
public:
  // Watches the application's windows from now on; owned by app.
  static void InstallOn(QObject &app);

  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  using QObject::QObject;
};

}  // namespace trawlix
