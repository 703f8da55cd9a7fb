#include "ui/widgets/WidgetDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace trawlix {
namespace {

// Runs show, which opens a modal box, and reads the box while it is up before pressing OK.
struct ShownBox {
  QString text;
  QString detailedText;
  bool seen = false;
  const QWidget *parent = nullptr;          // the window the box belongs to
  const QWindow *transientParent = nullptr;  // the window the window manager keeps it above
};

ShownBox whileShown(const std::function<void()> &show) {
  ShownBox shown;
  QTimer reader;
  reader.setInterval(10);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || box->objectName() != QLatin1String("MessageBox")) return;
    shown = {box->text(), box->detailedText(), true, box->parentWidget(),
             box->windowHandle() ? box->windowHandle()->transientParent() : nullptr};
    box->button(QMessageBox::Ok)->click();
  });
  reader.start();
  show();
  return shown;
}

TEST(WidgetDialogs, AFailureOffersItsCauseAsTheDetailedText) {
  WidgetDialogs dialogs;
  ShownBox shown = whileShown([&] { dialogs.showFailure("Could not\rsearch", "Connection refused"); });
  ASSERT_TRUE(shown.seen);
  EXPECT_EQ(shown.text, QStringLiteral("Could not\nsearch"));
  EXPECT_EQ(shown.detailedText, QStringLiteral("Connection refused"));

  shown = whileShown([&] { dialogs.showMessage("Plain"); });
  ASSERT_TRUE(shown.seen);
  EXPECT_EQ(shown.text, QStringLiteral("Plain"));
  EXPECT_TRUE(shown.detailedText.isEmpty());
}

// A box opens over the window the user is in, so that the window manager stacks it above that
// window; a box under a tool window would block the program with nothing on screen to say why.
TEST(WidgetDialogs, ABoxOpensOverTheWindowTheUserIsIn) {
  QWidget main;
  main.resize(400, 300);
  main.show();
  QWidget tool(&main, Qt::Tool);
  tool.resize(200, 100);
  QWidget gone(&main, Qt::Tool);
  QDialog modal(&main);
  modal.setModal(true);
  WidgetDialogs dialogs;
  dialogs.setParent(&main);

  const struct {
    const char *name;
    QWidget *active;      // the program's active window as the box opens; nullptr for none
    QWidget *expected;    // what the box stands over
  } cases[] = {
      {"the main window", &main, &main},
      {"a tool window of the main window", &tool, &tool},
      {"a window being hidden", &gone, &main},
      {"no window of the program", nullptr, &main},
      {"a modal window", &modal, &modal},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.active != nullptr) {
      c.active->show();
      c.active->activateWindow();
      QCoreApplication::processEvents();
    }
    if (c.active == &gone) gone.hide();
    QApplication::setActiveWindow(c.active);
    const ShownBox shown = whileShown([&] { dialogs.showMessage("Over"); });
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(shown.parent, c.expected);
    EXPECT_EQ(shown.transientParent, c.expected->windowHandle());
  }
}

}  // namespace
}  // namespace trawlix
