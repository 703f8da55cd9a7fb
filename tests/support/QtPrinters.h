#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

#include <ostream>

// Lets test failures show Qt values as text instead of bytes.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QPoint &p, std::ostream *out) { *out << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QSize &s, std::ostream *out) { *out << s.width() << 'x' << s.height(); }
inline void PrintTo(const QColor &c, std::ostream *out) { *out << c.name().toStdString(); }
