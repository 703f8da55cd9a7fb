/*
 * Two small round widgets share one disc painter. ShapeIndicator draws a disc of a set colour and
 * emits clicked on a left-button release inside it. BlinkingLamp swaps between an on and an off
 * colour on a timer while active, and is light grey while inactive.
 */
#include "ui/widgets/Indicators.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace trawlix {

namespace {
void paintDisc(QWidget *widget, const QColor &color) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(color);
  // The half-pixel inset keeps the one-pixel antialiased outline wholly inside the widget instead
  // of half cut off at its edges.
  painter.drawEllipse(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
}  // namespace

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

void ShapeIndicator::paintEvent(QPaintEvent *) { paintDisc(this, color_); }

void ShapeIndicator::mouseReleaseEvent(QMouseEvent *event) {
  // Checking where the button is released lets the user back out of a press by moving off the disc
  // before letting go.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

BlinkingLamp::BlinkingLamp(QWidget *parent, int intervalMs, int diameter)
    : QWidget(parent), timer_(new QTimer(this)), diameter_(diameter) {
  setFixedSize(diameter, diameter);
  timer_->setInterval(intervalMs);
  // Each tick flips the status, so a whole on-and-off cycle takes two intervals: 500 ms gives one
  // blink a second.
  connect(timer_, &QTimer::timeout, this, [this] { setStatus(!status_); });
}

void BlinkingLamp::setColors(const QColor &on, const QColor &off) {
  on_ = on;
  off_ = off;
  update();
}

void BlinkingLamp::setStatus(bool on) {
  if (on == status_) return;
  status_ = on;
  update();
}

void BlinkingLamp::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active)
    timer_->start();
  else
    timer_->stop();
  update();
}

QColor BlinkingLamp::shownColor() const {
  if (!active_) return Qt::lightGray;
  return status_ ? on_ : off_;
}

void BlinkingLamp::paintEvent(QPaintEvent *) { paintDisc(this, shownColor()); }

}  // namespace trawlix

#include "moc_Indicators.cpp"
