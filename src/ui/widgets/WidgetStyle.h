#pragma once

#include <QPalette>

class QPushButton;
class QString;
class QWidget;

namespace trawlix {

// Red bold text, the main window's mark for the controls that matter most.
void makeRedBold(QWidget *widget, QPalette::ColorRole textRole);
QPushButton *redBoldButton(const QString &caption, QWidget *parent);

// A window-coloured background of its own for a widget.
void setBackground(QWidget *widget, const QColor &color);

}  // namespace trawlix
