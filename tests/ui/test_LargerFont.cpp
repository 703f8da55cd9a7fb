// Every window and panel at the usual font and at a font half as large again: at the usual font it
// opens at its usual size, and at either font no caption is cut short and no grid row is lower
// than its text.
#include "ui/MainWindowFixture.h"

#include "ui/document/DocumentForm.h"
#include "ui/history/HistoryWindow.h"
#include "ui/images/ImagesWindow.h"
#include "ui/mail/MailerForm.h"
#include "ui/masterlist/GetPageDataForm.h"
#include "ui/notes/NotesPanel.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/results/ResultsWindow.h"
#include "ui/sources/SearchSourcesDialog.h"
#include "ui/suggestions/SuggestionsWindow.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace trawlix {
namespace {

using test::MainWindowTest;

// How a control is named in a failure: its name, or its class and caption when it has none.
std::string Called(const QWidget &control) {
  if (!control.objectName().isEmpty()) return control.objectName().toStdString();
  QString caption;
  if (const auto *label = qobject_cast<const QLabel *>(&control)) caption = label->text();
  if (const auto *button = qobject_cast<const QAbstractButton *>(&control))
    caption = button->text();
  return std::string(control.metaObject()->className()) + " \"" + caption.toStdString() + "\"";
}

// The room a caption needs, and the room it has. A label: its size hint (for a label that wraps
// its lines, the height they take at its width), and its size. A push button: its text and icon,
// and the part of the button the style draws them in; the style's least width for any button with
// text (room for "Cancel") is no part of the caption, so a row short of room may squeeze buttons
// to their texts. A check box, radio button or group box: its smallest size hint, and its size.
// Other controls show no caption of their own: empty sizes.
struct Room {
  QSize needed;
  QSize given;
};

Room CaptionRoom(const QWidget &control) {
  if (const auto *label = qobject_cast<const QLabel *>(&control)) {
    if (label->wordWrap() && label->hasHeightForWidth())
      return {{label->minimumSizeHint().width(), label->heightForWidth(label->width())},
              label->size()};
    return {label->sizeHint(), label->size()};
  }
  if (const auto *button = qobject_cast<const QPushButton *>(&control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    const QRect inside =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics(button->font());
    QSize text(metrics.horizontalAdvance(button->text()), metrics.height());
    if (!button->icon().isNull())
      text = QSize(text.width() + button->iconSize().width() + 4,
                   std::max(text.height(), button->iconSize().height()));
    return {text, inside.size()};
  }
  if (qobject_cast<const QCheckBox *>(&control) || qobject_cast<const QRadioButton *>(&control) ||
      qobject_cast<const QGroupBox *>(&control))
    return {control.minimumSizeHint(), control.size()};
  return {};
}

// Whether control reaches beyond one of the widgets it lies in, up to its window: what lies
// beyond is cut off.
bool ReachesOut(const QWidget &control) {
  for (const QWidget *outer = control.parentWidget(); outer != nullptr;
       outer = outer->isWindow() ? nullptr : outer->parentWidget())
    if (!outer->rect().contains(QRect(control.mapTo(outer, QPoint(0, 0)), control.size())))
      return true;
  return false;
}

// Whether control shows a caption.
bool HasCaption(const QWidget &control) { return !CaptionRoom(control).needed.isEmpty(); }

// The shown controls under root that belong to window (not to a tool window of its own) and have
// less room than their captions need, reach out of the window or lie over another captioned
// control (a row short of room pushes its controls over each other), and the shown grids whose
// rows are lower than their text.
std::vector<std::string> CutShort(const QWidget &window, const QWidget &root) {
  std::vector<std::string> cut;
  QList<QWidget *> controls = root.findChildren<QWidget *>();
  if (&root != &window) controls.prepend(const_cast<QWidget *>(&root));
  const auto shown = [&](const QWidget *control) {
    return control->isVisible() && (&root != &window || test::ownedBy(control, &window));
  };
  for (qsizetype i = 0; i < controls.size(); ++i) {
    const QWidget *control = controls[i];
    if (!shown(control)) continue;
    if (ReachesOut(*control)) cut.push_back(Called(*control) + " reaches out");
    if (HasCaption(*control))
      for (const QWidget *other : controls.mid(i + 1))
        if (shown(other) && other->parentWidget() == control->parentWidget() &&
            HasCaption(*other) && other->geometry().intersects(control->geometry()))
          cut.push_back(Called(*control) + " lies over " + Called(*other));
    const Room room = CaptionRoom(*control);
    if (room.given.width() < room.needed.width() || room.given.height() < room.needed.height())
      cut.push_back(Called(*control) + " " + std::to_string(room.given.width()) + "x" +
                    std::to_string(room.given.height()) + " < " +
                    std::to_string(room.needed.width()) + "x" +
                    std::to_string(room.needed.height()));
    if (const auto *grid = qobject_cast<const QTableView *>(control);
        grid != nullptr &&
        grid->verticalHeader()->defaultSectionSize() < grid->fontMetrics().height())
      cut.push_back(Called(*control) + " rows " +
                    std::to_string(grid->verticalHeader()->defaultSectionSize()) + " < " +
                    std::to_string(grid->fontMetrics().height()));
  }
  return cut;
}

// The application's font made larger by a factor for the life of the object.
class ScaledFont {
public:
  explicit ScaledFont(double factor) : saved_(QApplication::font()) {
    QFont scaled = saved_;
    scaled.setPointSizeF(saved_.pointSizeF() * factor);
    QApplication::setFont(scaled);
  }
  ~ScaledFont() { QApplication::setFont(saved_); }
  ScaledFont(const ScaledFont &) = delete;
  ScaledFont &operator=(const ScaledFont &) = delete;

private:
  QFont saved_;
};

class FontTest;

// A window or panel as the user brought it up: the window it is in, and the part of it whose
// captions are looked at (and whose size is its size).
struct Opened {
  QWidget *window;
  QWidget *root;
};

// A row of the table: what the window is called, how it is brought up, and its size at the usual
// font (none: it follows the size of what it lies over).
struct WindowCase {
  const char *name;
  std::function<Opened(FontTest &)> open;
  QSize usualSize;
};

class FontTest : public MainWindowTest,
                 public ::testing::WithParamInterface<std::tuple<WindowCase, double>> {
public:
  template <class T> T &part(const char *name) const { return windowPart<T>(name); }
  // A tool window of the main window, shown as its command shows it.
  template <class T> Opened shown(const char *name) {
    T &tool = part<T>(name);
    tool.show();
    return {&tool, &tool};
  }
  TForm1 &main() { return *window; }
  SettingsStore &settingsStore() { return settings; }
  QAction *menuItem(const char *name) const { return find<QAction>(name); }
  // A page with links in the main pane, for the links list to show them.
  void loadPageWithLinks() {
    ASSERT_TRUE(mainPane->load(mainPane->page(
        "links.htm", "<html><body><a href='http://127.0.0.1:9/a'>A</a> "
                     "<a href='http://127.0.0.1:9/b'>B</a></body></html>")));
  }
};

void PrintTo(const WindowCase &window, std::ostream *out) { *out << window.name; }

const WindowCase kWindows[] = {
    {"main window", [](FontTest &t) { return Opened{&t.main(), &t.main()}; }, QSize(1013, 727)},
    {"results window", [](FontTest &t) { return t.shown<TArrayListForm>("ArrayListForm"); },
     QSize(361, 610)},
    {"results strip",
     [](FontTest &t) {
       Opened results = t.shown<TArrayListForm>("ArrayListForm");
       test::control<QPushButton>(*results.window, "CollapseButton")->click();
       return Opened{results.window, test::control<QWidget>(*results.window, "MinimalPanel")};
     },
     QSize(386, 59)},
    {"links panel",
     [](FontTest &t) {
       t.loadPageWithLinks();
       t.menuItem("LinksMenuItem")->trigger();
       auto &results = t.part<TArrayListForm>("ArrayListForm");
       return Opened{&results, &results};
     },
     QSize(361, 610)},
    {"preview window", [](FontTest &t) { return t.shown<TPreviewForm>("PreviewForm"); },
     QSize(638, 393)},
    {"document window", [](FontTest &t) { return t.shown<TDocumentForm>("TDocumentForm"); },
     QSize(760, 540)},
    {"suggestions window", [](FontTest &t) { return t.shown<TForm3>("Form3"); }, QSize(720, 420)},
    {"URL history", [](FontTest &t) { return t.shown<TForm4>("Form4"); }, QSize(920, 560)},
    {"URL history preview",
     [](FontTest &t) {
       Opened history = t.shown<TForm4>("Form4");
       test::control<QPushButton>(*history.window, "PreviewButton")->click();
       return history;
     },
     QSize(920, 560)},
    {"mail window", [](FontTest &t) { return t.shown<TMailerForm>("MailerForm"); },
     QSize(767, 527)},
    {"images window", [](FontTest &t) { return t.shown<TImagesForm>("ImagesForm"); },
     QSize(1000, 700)},
    {"page data box", [](FontTest &t) { return t.shown<TGetPageDataForm>("GetPageDataForm"); },
     QSize(542, 118)},
    {"search sources",
     [](FontTest &t) {
       auto *dialog = new SearchSourcesDialog(t.settingsStore(), &t.main());
       dialog->show();
       return Opened{dialog, dialog};
     },
     QSize(560, 360)},
    {"master list",
     [](FontTest &t) {
       auto &panel = t.part<MasterListPanel>("MasterListPanel");
       panel.OpenMasterList();
       return Opened{&t.main(), &panel};
     },
     QSize()},
    {"notes",
     [](FontTest &t) {
       auto &panel = t.part<NotesPanel>("RichEditPanel");
       panel.RichmemoButtonClick();
       return Opened{&t.main(), &panel};
     },
     QSize()},
};

TEST_P(FontTest, OpensAtItsUsualSizeAndCutsNoCaptionShort) {
  const auto &[windowCase, factor] = GetParam();
  const ScaledFont font(factor);
  storeKey("k");
  open();
  window->show();
  const Opened opened = windowCase.open(*this);
  QCoreApplication::processEvents();
  if (windowCase.usualSize.isValid()) {
    const QSize size = opened.root->size();
    if (factor == 1.0)
      EXPECT_EQ(size, windowCase.usualSize);
    else
      EXPECT_TRUE(size.width() >= windowCase.usualSize.width() &&
                  size.height() >= windowCase.usualSize.height())
          << size.width() << "x" << size.height();
  }
  EXPECT_EQ(CutShort(*opened.window, *opened.root), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Windows, FontTest,
                         ::testing::Combine(::testing::ValuesIn(kWindows),
                                            ::testing::Values(1.0, 1.5)),
                         [](const ::testing::TestParamInfo<FontTest::ParamType> &param) {
                           std::string name = std::get<0>(param.param).name;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + (std::get<1>(param.param) == 1.0 ? "_UsualFont"
                                                                         : "_LargerFont");
                         });

}  // namespace
}  // namespace trawlix
