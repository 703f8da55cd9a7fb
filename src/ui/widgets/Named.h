#pragma once

#include <QObject>
#include <QString>

namespace trawlix {

// Gives a control the name the program knows it by, so that it can be found with findChild.
template <class T> T *named(T *object, const char *name) {
  object->setObjectName(QString::fromUtf8(name));
  return object;
}

}  // namespace trawlix
