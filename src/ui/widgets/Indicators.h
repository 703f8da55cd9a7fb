#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace trawlix {

// A small filled circle that shows a state by its colour and can be clicked, such as the busy dot
// of the search panel.
class ShapeIndicator : public QWidget {
  Q_OBJECT
public:
  explicit ShapeIndicator(QWidget *parent = nullptr, int diameter = 18);

  void setColor(const QColor &color);
  QColor color() const { return color_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

signals:
  void clicked();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QColor color_ = Qt::white;
  int diameter_;
};

// A signal lamp: lit in its on colour or its off colour as its status says. While active it blinks
// by itself, flipping the status at its interval; inactive it stands unlit (grey), whatever the
// status.
class BlinkingLamp : public QWidget {
  Q_OBJECT
public:
  explicit BlinkingLamp(QWidget *parent = nullptr, int intervalMs = 100, int diameter = 16);

  void setColors(const QColor &on, const QColor &off);
  void setStatus(bool on);
  void setActive(bool active);
  bool status() const { return status_; }
  bool isActive() const { return active_; }
  // The colour the lamp shows now.
  QColor shownColor() const;
  QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QTimer *timer_;
  QColor on_ = Qt::green;
  QColor off_ = Qt::red;
  bool status_ = false;
  bool active_ = false;
  int diameter_;
};

}  // namespace trawlix
