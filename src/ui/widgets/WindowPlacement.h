#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace trawlix {

// Where a tool window of size goes beside the main window's frame: just right of it, top edges
// level, pushed back inside the screen's free area when it would stick out.
QPoint BesideRight(const QRect &mainFrame, const QSize &size, const QRect &screen);

// Where a window of size goes over the main window's frame: centred on it, inside the screen.
QPoint CentredOver(const QRect &mainFrame, const QSize &size, const QRect &screen);

// Moves window to where place puts it relative to main, on main's screen. Only the first
// showing places a window: after that it stays where the user put it.
void PlaceOnFirstShow(QWidget &window, const QWidget &main, bool &placed,
                      QPoint (*place)(const QRect &, const QSize &, const QRect &));

}  // namespace trawlix
