#pragma once

#include <QString>

#include <string>

namespace trawlix {

// A caption for a button, a menu entry or an action made from text of a page (a title, an
// address): every "&" doubled, so that "AT&T" reads "AT&T" and not "ATT" with an underlined T
// taken for a keyboard shortcut. Window titles and plain labels show "&" as it is and need none.
inline QString PlainCaption(const QString &text) {
  QString caption = text;
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}

inline QString PlainCaption(const std::string &text) {
  return PlainCaption(QString::fromStdString(text));
}

}  // namespace trawlix
