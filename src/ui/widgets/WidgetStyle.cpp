/*
 * Small helpers that style widgets by editing a copy of their font or palette and setting it back,
 * so only the touched role or property changes. Button widths come from the style's metrics.
 */
#include "ui/widgets/WidgetStyle.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace trawlix {

void makeRedBold(QWidget *widget, QPalette::ColorRole textRole) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
  QPalette palette = widget->palette();
  // Only textRole turns red; every other role keeps its colour.
  palette.setColor(textRole, Qt::red);
  widget->setPalette(palette);
}

QPushButton *redBoldButton(const QString &caption, QWidget *parent) {
  auto *button = new QPushButton(caption, parent);
  makeRedBold(button, QPalette::ButtonText);
  return button;
}

void setBackground(QWidget *widget, const QColor &color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  // Without auto fill the Window role is not painted behind the widget, and the colour would not
  // show.
  widget->setAutoFillBackground(true);
}

int captionWidth(const QPushButton *button, const QString &caption) {
  const QStyle *style = button->style();
  int width = button->fontMetrics().horizontalAdvance(caption);
  // The gap between icon and text is the one QPushButton leaves.
  if (!button->icon().isNull()) width += button->iconSize().width() + 4;
  // The margin and frame count on both sides: text 50, margin 6 and frame 2 give 50 + 2 × 8 = 66.
  width += 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
  return width;
}

void shrinkToCaption(QPushButton *button, std::initializer_list<const char *> captions) {
  int width = 0;
  for (const char *caption : captions)
    width = std::max(width, captionWidth(button, QString::fromUtf8(caption)));
  // With no captions the loop leaves width at 0, so the button's own text is measured.
  if (captions.size() == 0) width = captionWidth(button, button->text());
  button->setMinimumWidth(width);
}

int textRowHeight(const QAbstractItemView *grid, int usual) {
  // The result is never below usual, even for a small font.
  return std::max(usual, grid->fontMetrics().height());
}

QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRaise(true);
  return button;
}

}  // namespace trawlix
