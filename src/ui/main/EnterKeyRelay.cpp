#include "ui/main/EnterKeyRelay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace trawlix {

namespace {
// Carried in nativeModifiers of every stroke the relay sends.
constexpr quint32 kRelayMark = 0x54524157;
}  // namespace

EnterKeyRelay::EnterKeyRelay(QWidget *window, std::function<bool()> exempt)
    : QObject(window), window_(window), exempt_(std::move(exempt)) {
  qApp->installEventFilter(this);
}

bool EnterKeyRelay::isRelayed(const QKeyEvent &event) {
  return event.nativeModifiers() == kRelayMark;
}

bool EnterKeyRelay::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress || !event->spontaneous()) return false;
  // A key event travels up from the focused control to its parents; act on its first delivery.
  QWidget *focus = QApplication::focusWidget();
  if (watched != focus || !focus || focus->window() != window_) return false;
  const auto *key = static_cast<QKeyEvent *>(event);
  if (isRelayed(*key) || key->text() != QStringLiteral("\r")) return false;
  if (exempt_ && exempt_()) return false;
  sendCtrlM(focus);
  return false;  // the Enter itself goes on unchanged
}

void EnterKeyRelay::sendCtrlM(QWidget *target) {
  const auto stroke = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                          const QString &text) {
    QCoreApplication::postEvent(target, new QKeyEvent(type, key, modifiers, 0, 0, kRelayMark, text));
  };
  stroke(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, QString());
  stroke(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier, QStringLiteral("\r"));
  stroke(QEvent::KeyRelease, Qt::Key_M, Qt::ControlModifier, QStringLiteral("\r"));
  stroke(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, QString());
}

}  // namespace trawlix

#include "moc_EnterKeyRelay.cpp"
