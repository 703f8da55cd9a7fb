#include "ui/widgets/WidgetDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace trawlix {
namespace {

// Runs show, which opens a modal box, and reads the box while it is up before pressing OK.
struct ShownBox {
  QString text;
  QString detailedText;
  bool seen = false;
};

ShownBox whileShown(const std::function<void()> &show) {
  ShownBox shown;
  QTimer reader;
  reader.setInterval(10);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || box->objectName() != QLatin1String("MessageBox")) return;
    shown = {box->text(), box->detailedText(), true};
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

}  // namespace
}  // namespace trawlix
