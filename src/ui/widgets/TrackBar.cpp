#include "ui/widgets/TrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace trawlix {

TrackBar::TrackBar(QWidget *parent) : QSlider(Qt::Horizontal, parent) {
  setSingleStep(1);
  setFocusPolicy(Qt::StrongFocus);
}

bool TrackBar::setMax(int maximum) {
  // QSlider would lower the minimum to meet such a maximum; the program wants it refused.
  if (maximum <= minimum()) return false;
  setMaximum(maximum);
  return true;
}

void TrackBar::focusInEvent(QFocusEvent *event) {
  QSlider::focusInEvent(event);
  emit entered();
}

void TrackBar::mouseReleaseEvent(QMouseEvent *event) {
  QSlider::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit moveFinished();
}

void TrackBar::keyPressEvent(QKeyEvent *event) {
  const int before = value();
  QSlider::keyPressEvent(event);
  if (value() != before) emit moveFinished();
}

}  // namespace trawlix

#include "moc_TrackBar.cpp"
