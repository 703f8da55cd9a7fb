/*
 * Shows each line of a QListWidget as rich text. A delegate first paints the style's item
 * background with the text cleared, then lays the line out in a document that loads no resources
 * and draws it inside the style's text rectangle. The list keeps one selected line, looks the same
 * with or without focus, and emits lineClicked on a click or a key that moves the current row.
 */
#include "ui/widgets/HtmlListBox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace trawlix {

namespace {

// A document for one line: whatever a line names (an image, a style sheet) is never loaded.
class LineDocument : public QTextDocument {
public:
  using QTextDocument::QTextDocument;

protected:
  // An empty variant for every resource means an image or linked style sheet in a line draws
  // nothing and is never fetched.
  QVariant loadResource(int, const QUrl &) override { return {}; }
};

// Draws each line as rich text on the style's item background.
class HtmlLineDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The line is kept as HTML and cleared from the option, so the style draws only background,
    // selection and focus, not the raw tags.
    const QString html = item.text;
    item.text.clear();
    const QWidget *widget = item.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    LineDocument document;
    document.setDefaultFont(item.font);
    document.setDocumentMargin(1);
    document.setHtml(html);
    QAbstractTextDocumentLayout::PaintContext context;
    const QPalette::ColorGroup group =
        item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // Selected lines use the highlighted-text colour and disabled lines the disabled group, so
    // text without its own colour stays readable on the highlight.
    context.palette.setColor(QPalette::Text,
                             item.palette.color(group, item.state & QStyle::State_Selected
                                                           ? QPalette::HighlightedText
                                                           : QPalette::Text));
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    painter->save();
    painter->translate(area.topLeft());
    // The clip is in the translated coordinates, so the area is moved back to the origin; text
    // wider than the area is cut off.
    painter->setClipRect(area.translated(-area.topLeft()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
    // Every line is one line high; the width follows the list, which scrolls sideways if needed.
    return {option.rect.width(), option.fontMetrics.height() + 4};
  }
};

}  // namespace

HtmlListBox::HtmlListBox(QWidget *parent) : QListWidget(parent) {
  setItemDelegate(new HtmlLineDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  QPalette colours = palette();
  // Copies the active highlight colours into the inactive group, so the selection looks the same
  // after the focus leaves the list.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  setPalette(colours);
  connect(this, &QListWidget::itemClicked, this, [this] { emit lineClicked(); });
}

void HtmlListBox::setLines(const QStringList &lines) {
  setUpdatesEnabled(false);
  clear();
  addItems(lines);
  setUpdatesEnabled(true);
}

int HtmlListBox::selectedLine() const {
  const int row = currentRow();
  const QListWidgetItem *line = item(row);
  // The current row can exist unselected, for example after clearSelection, so the item's selected
  // flag is checked too; a row of -1 gives a null item and so -1.
  return line != nullptr && line->isSelected() ? row : -1;
}

void HtmlListBox::selectLine(int i) {
  if (i < 0 || i >= count()) {
    // No such line: nothing stays highlighted that would stand for another entry.
    clearSelection();
    return;
  }
  setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
}

void HtmlListBox::keyPressEvent(QKeyEvent *event) {
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  // Only a key that moves the current row counts as picking a line; Home on the first line, for
  // example, emits nothing.
  if (currentRow() != before) emit lineClicked();
}

}  // namespace trawlix

#include "moc_HtmlListBox.cpp"
