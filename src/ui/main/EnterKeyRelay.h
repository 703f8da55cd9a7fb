#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace trawlix {

// The main window's key preview: an Enter typed in one of its controls is followed by one
// Ctrl+M key stroke sent to the same control. The strokes it sends are marked so that they never
// cause another.
class EnterKeyRelay : public QObject {
  Q_OBJECT
public:
  // window: whose controls are watched. exempt: true while Enter must pass alone (the notes memo).
  EnterKeyRelay(QWidget *window, std::function<bool()> exempt);

  // Whether a key event is one of the strokes this relay sent.
  static bool isRelayed(const QKeyEvent &event);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void sendCtrlM(QWidget *target);

  QWidget *window_;
  std::function<bool()> exempt_;
};

}  // namespace trawlix
