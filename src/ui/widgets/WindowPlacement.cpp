#include "ui/widgets/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace trawlix {

namespace {
// The top-left corner that keeps a rectangle of size at wanted inside screen, where it fits.
QPoint inside(QPoint wanted, const QSize &size, const QRect &screen) {
  const int x = std::max(screen.left(), std::min(wanted.x(), screen.right() + 1 - size.width()));
  const int y = std::max(screen.top(), std::min(wanted.y(), screen.bottom() + 1 - size.height()));
  return {x, y};
}
}  // namespace

QPoint BesideRight(const QRect &mainFrame, const QSize &size, const QRect &screen) {
  return inside({mainFrame.right() + 1, mainFrame.top()}, size, screen);
}

QPoint CentredOver(const QRect &mainFrame, const QSize &size, const QRect &screen) {
  const QPoint corner = mainFrame.center() - QPoint(size.width() / 2, size.height() / 2);
  return inside(corner, size, screen);
}

void PlaceOnFirstShow(QWidget &window, const QWidget &main, bool &placed,
                      QPoint (*place)(const QRect &, const QSize &, const QRect &)) {
  if (placed) return;
  placed = true;
  const QScreen *screen = main.screen();
  if (screen == nullptr) return;
  window.move(place(main.frameGeometry(), window.size(), screen->availableGeometry()));
}

}  // namespace trawlix
