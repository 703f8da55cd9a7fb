#pragma once

#include <QSlider>

namespace trawlix {

// A horizontal slider with the rules the program's stepping relies on: the value always lies in
// the range and every change of it fires valueChanged (setting the same value fires nothing); a
// maximum not above the minimum is refused, so the range never collapses; shrinking the range
// pulls the value down, which fires valueChanged.
class TrackBar : public QSlider {
  Q_OBJECT
public:
  explicit TrackBar(QWidget *parent = nullptr);

  // Sets the maximum; false, with the range as it was, when maximum <= minimum().
  bool setMax(int maximum);

signals:
  // The slider got the keyboard focus.
  void entered();
  // The user finished a move: the mouse let go after a drag or a click, or a key stepped it.
  void moveFinished();

protected:
  void focusInEvent(QFocusEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
};

}  // namespace trawlix
