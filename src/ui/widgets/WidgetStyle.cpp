#include "ui/widgets/WidgetStyle.h"

#include <QPushButton>

namespace trawlix {

void makeRedBold(QWidget *widget, QPalette::ColorRole textRole) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
  QPalette palette = widget->palette();
  palette.setColor(textRole, Qt::red);
  widget->setPalette(palette);
}

QPushButton *redBoldButton(const QString &caption, QWidget *parent) {
  auto *button = new QPushButton(caption, parent);
  makeRedBold(button, QPalette::ButtonText);
  return button;
}

void setBackground(QWidget *widget, const QColor &color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace trawlix
