#pragma once

#include <QListWidget>

namespace trawlix {

// A list box whose lines are simple HTML: bold, italics, colours and entities take effect, while
// nothing in a line can run or fetch anything. The selection stays visible when the list loses
// the keyboard focus.
class HtmlListBox : public QListWidget {
  Q_OBJECT
public:
  explicit HtmlListBox(QWidget *parent = nullptr);

  // Replaces every line at once (fast for many thousands of lines).
  void setLines(const QStringList &lines);
  // The selected line's index, or -1 when no line is selected.
  int selectedLine() const;
  // Selects line i and makes it current, as code does: lineClicked does not fire. An index
  // outside the list leaves no line selected.
  void selectLine(int i);

signals:
  // The user picked a line: clicked it, or moved to it with the keyboard.
  void lineClicked();

protected:
  void keyPressEvent(QKeyEvent *event) override;
};

}  // namespace trawlix
