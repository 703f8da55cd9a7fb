#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace trawlix {

// Follows the keyboard focus from window to window of the program, so that a window becoming
// active can tell where the user came from: from another program (no window of ours had the
// focus), or from one of the program's own boxes and windows.
//
// The window system reports a window's activation and the new focus window in an order that
// differs between platforms; either way, the focus window before the one now active is known.
class FocusTrail : public QObject {
  Q_OBJECT
public:
  explicit FocusTrail(QObject *parent = nullptr);

  // Whether window, which has just become active, took the focus from outside the program.
  bool enteredFromOutside(const QWindow *window) const;

  // The application's focus moved to window (nullptr: to another program, or to nothing).
  void focusMovedTo(QWindow *window);

private:
  QPointer<QWindow> current_;  // the focus window as last reported; null once destroyed
  bool currentOurs_ = false;   // whether a window of ours had the focus, as last reported
  bool previousOurs_ = false;  // the same, one report before
};

}  // namespace trawlix
