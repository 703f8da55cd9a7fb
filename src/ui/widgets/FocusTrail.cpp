#include "ui/widgets/FocusTrail.h"

#include <QGuiApplication>

namespace trawlix {

FocusTrail::FocusTrail(QObject *parent)
    : QObject(parent), current_(QGuiApplication::focusWindow()),
      currentOurs_(QGuiApplication::focusWindow() != nullptr) {
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &FocusTrail::focusMovedTo);
}

void FocusTrail::focusMovedTo(QWindow *window) {
  previousOurs_ = currentOurs_;
  currentOurs_ = window != nullptr;
  current_ = window;
}

bool FocusTrail::enteredFromOutside(const QWindow *window) const {
  // Reported already: the one before it is where the focus came from. Not yet: the last one
  // reported is. A box that had the focus may be gone by now; it was ours all the same, which is
  // why whether it was ours is kept, not the window.
  const QWindow *focused = current_.data();
  const bool reported =
      window != nullptr && focused != nullptr && (focused == window || window->isAncestorOf(focused));
  return !(reported ? previousOurs_ : currentOurs_);
}

}  // namespace trawlix

#include "moc_FocusTrail.cpp"
