#include "support/QtPrinters.h"
#include "ui/widgets/WindowPlacement.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

const QRect kScreen(0, 0, 1400, 1000);
const QSize kResults(361, 610);

TEST(WindowPlacement, BesideTheMainWindowAndInsideTheScreen) {
  struct Case {
    const char *name;
    QRect main;
    QPoint expected;
  } cases[] = {
      {"room on the right", QRect(0, 20, 1013, 727), QPoint(1013, 20)},
      {"pushed back from the right edge", QRect(200, 20, 1013, 727), QPoint(1039, 20)},
      {"pushed up from the bottom", QRect(0, 600, 800, 300), QPoint(800, 390)},
      {"a screen narrower than both", QRect(0, 0, 1400, 1000), QPoint(1039, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BesideRight(c.main, kResults, kScreen), c.expected);
  }
  // A second screen to the right starts at its own origin.
  EXPECT_EQ(BesideRight(QRect(1400, 0, 1013, 727), kResults, QRect(1400, 0, 1920, 1080)),
            QPoint(2413, 0));
}

TEST(WindowPlacement, CentredOverTheMainWindow) {
  EXPECT_EQ(CentredOver(QRect(0, 0, 1014, 728), QSize(638, 393), kScreen), QPoint(187, 167));
  // Never off the top-left corner, even over a main window partly off screen.
  EXPECT_EQ(CentredOver(QRect(-900, -700, 1000, 800), QSize(638, 393), kScreen), QPoint(0, 0));
}

}  // namespace
}  // namespace trawlix
