#pragma once

#include <QPalette>

#include <initializer_list>

class QAbstractItemView;
class QPushButton;
class QString;
class QToolButton;
class QWidget;

namespace trawlix {

// Red bold text, the main window's mark for the controls that matter most.
void makeRedBold(QWidget *widget, QPalette::ColorRole textRole);
QPushButton *redBoldButton(const QString &caption, QWidget *parent);
// A flat tool button showing an arrow, for stepping back and forth.
QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent);

// A window-coloured background of its own for a widget.
void setBackground(QWidget *widget, const QColor &color);

// The width a push button needs to show caption whole: the text and the button's icon with the
// style's margins on both sides. The style's least width for any button with text (room for
// "Cancel") is no part of it.
int captionWidth(const QPushButton *button, const QString &caption);
// Lets a button in a row that is short of room shrink to the widest of the captions it shows in
// turn (its own text when none are given), and no further. With room to spare it keeps the width
// the style gives it.
void shrinkToCaption(QPushButton *button, std::initializer_list<const char *> captions = {});
// The height of a grid's rows: usual at the usual font, and as tall as a line of the grid's text
// where its font is larger.
int textRowHeight(const QAbstractItemView *grid, int usual);

}  // namespace trawlix
