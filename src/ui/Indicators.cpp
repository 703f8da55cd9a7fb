/*
 * Draws the indicator as an antialiased circle in its current colour with a one-pixel black
 * outline, repaints only when setColor brings a new colour, and emits clicked on a left-button
 * release inside it.
 */
#include "ui/Indicators.h"

#include <QMouseEvent>
#include <QPainter>

namespace trawlix {

ShapeIndicator::ShapeIndicator(QWidget *parent, int diameter)
    : QWidget(parent), diameter_(diameter) {
  setFixedSize(diameter, diameter);
  setCursor(Qt::PointingHandCursor);
}

void ShapeIndicator::setColor(const QColor &color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void ShapeIndicator::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(color_);
  // The half-pixel inset keeps the one-pixel pen inside the widget, so the outline is not clipped
  // at the edges.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void ShapeIndicator::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

}  // namespace trawlix
