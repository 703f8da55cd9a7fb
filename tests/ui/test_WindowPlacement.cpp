/*
 * Checks window placement in two layers. The first is pure geometry: setting a results window
 * beside the main window or centring one over it within a screen, reading and writing a saved
 * place as text, and keeping a saved rectangle only while it meets a screen. The second is
 * WindowPlaces, which restores widgets by object name from a SettingsStore file and saves them
 * back. The last test runs two rounds on one temporary folder, the first showing, moving and
 * saving real widgets and the second restoring into fresh ones.
 */
#include "platform/settings/SettingsStore.h"
#include "support/QtPrinters.h"
#include "ui/widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace trawlix {
namespace {

// A 1400 by 1000 screen at the origin; the 361 by 610 results window fits in it only where x ≤
// 1039 and y ≤ 390.
const QRect kScreen(0, 0, 1400, 1000);
const QSize kResults(361, 610);

// A main window ending at x 1013 leaves 1013 + 361 = 1374 ≤ 1400, so the results sit at its right
// edge and top. One ending at 1213 would reach 1574, so x falls back to 1039. A main window at y
// 600 would push the bottom to 1210, so y rises to 390.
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
  // The expected point matches centring on QRect::center(), which here is (506, 363) since right()
  // is width − 1: 506 − 319 = 187 and 363 − 196 = 167.
  EXPECT_EQ(CentredOver(QRect(0, 0, 1014, 728), QSize(638, 393), kScreen), QPoint(187, 167));
  // Never off the top-left corner, even over a main window partly off screen.
  EXPECT_EQ(CentredOver(QRect(-900, -700, 1000, 800), QSize(638, 393), kScreen), QPoint(0, 0));
}

// A place is four comma-separated integers with an optional trailing "maximized". Blanks around
// the numbers and negative coordinates are read, while too few numbers, another trailing word, a
// zero width, non-numbers and the empty text give none.
TEST(WindowPlacement, ASavedPlaceReadsBackAndAnythingElseIsNone) {
  const struct {
    const char *text;
    std::optional<QRect> area;
    bool maximized = false;
  } cases[] = {
      {"10,-20,300,200", QRect(10, -20, 300, 200)},
      {" 0, 25 ,1013,727,maximized", QRect(0, 25, 1013, 727), true},
      {"10,20,300", std::nullopt},
      {"10,20,300,200,minimized", std::nullopt},
      {"10,20,0,200", std::nullopt},
      {"a,b,c,d", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<SavedPlace> place = ParsePlace(c.text);
    ASSERT_EQ(place.has_value(), c.area.has_value());
    if (!place) continue;
    EXPECT_EQ(place->area, *c.area);
    EXPECT_EQ(place->maximized, c.maximized);
    // Each place that parses must come back unchanged through PlaceText.
    const std::optional<SavedPlace> again = ParsePlace(PlaceText(*place));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->area, place->area);
    EXPECT_EQ(again->maximized, place->maximized);
  }
}

// Screens span x 0–1600 by y 0–1000 and x 1600–2880 by y 0–1024. A kept window is moved and shrunk
// into its screen: 900 + 400 overruns 1000, so y becomes 600, and 2800 + 600 overruns 2880, so x
// becomes 2280. At x 3000, or at y −300 or 1100, the top edge meets no screen.
TEST(WindowPlacement, ASavedPlaceIsUsedOnlyWhileItsTopEdgeIsOnAScreen) {
  const QList<QRect> screens{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)};
  const struct {
    const char *name;
    QRect saved;
    std::optional<QRect> placed;
  } cases[] = {
      {"inside the first screen", QRect(100, 50, 600, 400), QRect(100, 50, 600, 400)},
      {"on the second screen", QRect(2000, 300, 600, 400), QRect(2000, 300, 600, 400)},
      {"sticking out below: pulled in", QRect(100, 900, 600, 400), QRect(100, 600, 600, 400)},
      {"mostly off the right edge, its edge still grabbable", QRect(2800, 10, 600, 400),
       QRect(2280, 10, 600, 400)},
      {"larger than its screen: made to fit", QRect(0, 0, 2000, 1200), QRect(0, 0, 1600, 1000)},
      {"on a screen that has gone", QRect(3000, 100, 600, 400), std::nullopt},
      {"its top edge above every screen", QRect(100, -300, 600, 400), std::nullopt},
      {"its top edge below every screen", QRect(100, 1100, 600, 400), std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceOnScreens(c.saved, screens), c.placed);
  }
}

// Windows come back where they were, through a settings file, and only those worth keeping are
// written.
TEST(WindowPlacement, PlacesAreKeptFromOneRunToTheNext) {
  // A fresh folder, removed when the test ends, so the first round starts with nothing stored.
  QTemporaryDir folder;
  SettingsStore store(folder.path().toStdString(), WindowPlaces::kFileName);
  // Taken from the real primary screen so that the tool area passes the on-screen check when the
  // second round restores it.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect toolArea(screen.left() + 40, screen.top() + 60, 300, 200);
  {
    QWidget main;
    QWidget tool(&main, Qt::Tool);
    QWidget neverShown(&main, Qt::Tool);
    QWidget fixedSize(&main, Qt::Tool);
    main.setObjectName(QStringLiteral("Main"));
    tool.setObjectName(QStringLiteral("Tool"));
    neverShown.setObjectName(QStringLiteral("NeverShown"));
    fixedSize.setObjectName(QStringLiteral("FixedSize"));
    fixedSize.resize(150, 100);
    WindowPlaces places(store);
    for (QWidget *w : {&main, &tool, &neverShown}) places.restore(*w);
    // PlaceOnly: the second round gets back this window's position but keeps its own 150 by 100
    // size, not the 250 by 250 set below.
    places.restore(fixedSize, WindowPlaces::Keep::PlaceOnly);
    main.show();
    tool.show();
    fixedSize.show();
    tool.setGeometry(toolArea);
    fixedSize.setGeometry(QRect(toolArea.topLeft() + QPoint(10, 10), QSize(250, 250)));
    tool.hide();  // closed before the end of the run: its last place counts
    places.save();
  }
  // A window restored but never shown gets no entry.
  EXPECT_EQ(store.value(WindowPlaces::kSection, "NeverShown"), std::nullopt);
  // A place on no screen any more is left to the program.
  std::string error;
  ASSERT_TRUE(store.setValue(WindowPlaces::kSection, "Main", "-5000,-5000,400,300", error)) << error;

  QWidget main;
  QWidget tool(&main, Qt::Tool);
  QWidget fixedSize(&main, Qt::Tool);
  main.setObjectName(QStringLiteral("Main"));
  tool.setObjectName(QStringLiteral("Tool"));
  fixedSize.setObjectName(QStringLiteral("FixedSize"));
  fixedSize.resize(150, 100);
  // Moved before restore, so the check below shows that the unusable saved place left it where it
  // was.
  main.move(20, 30);
  WindowPlaces places(store);
  for (QWidget *w : {&main, &tool}) places.restore(*w);
  places.restore(fixedSize, WindowPlaces::Keep::PlaceOnly);
  EXPECT_EQ(tool.geometry(), toolArea);
  EXPECT_EQ(fixedSize.geometry(), QRect(toolArea.topLeft() + QPoint(10, 10), QSize(150, 100)));
  EXPECT_EQ(main.pos(), QPoint(20, 30));
  // A window put back is not placed again by its first showing.
  PlaceOnFirstShow(tool, main, CentredOver);
  EXPECT_EQ(tool.geometry(), toolArea);
}

}  // namespace
}  // namespace trawlix
