/*
 * Adds a window-wide Escape shortcut that calls close(), so the window's closeEvent runs as it
 * would for the close box.
 */
#include "ui/widgets/WindowKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace trawlix {

void CloseOnEscape(QWidget &window) {
  auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape->setObjectName(QStringLiteral("EscapeShortcut"));
  // WindowShortcut fires while any widget inside the window has focus.
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

}  // namespace trawlix
