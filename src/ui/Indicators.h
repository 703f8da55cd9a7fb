#pragma once

#include <QColor>
#include <QWidget>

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

}  // namespace trawlix
