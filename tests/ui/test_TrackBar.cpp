/*
 * Checks TrackBar's own rules on top of QSlider: setMax refuses any maximum not above the minimum
 * and leaves the range, the value and the signals untouched; a narrower maximum pulls the value
 * down with a single valueChanged; and moveFinished fires for a key step but not for setValue from
 * code.
 */
#include "ui/widgets/TrackBar.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

TEST(TrackBar, RefusesAMaximumNotAboveTheMinimum) {
  TrackBar bar;
  bar.setRange(0, 1000);
  bar.setValue(5);
  QSignalSpy changes(&bar, &QSlider::valueChanged);
  for (int refused : {0, -1, -100}) {
    EXPECT_FALSE(bar.setMax(refused));
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 1000);
  }
  EXPECT_EQ(bar.value(), 5);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(bar.setMax(1));
  EXPECT_EQ(bar.maximum(), 1);
}

TEST(TrackBar, ShrinkingPullsTheValueDownWithOneChange) {
  TrackBar bar;
  bar.setRange(0, 1000);
  bar.setValue(40);
  QSignalSpy changes(&bar, &QSlider::valueChanged);
  // The value 40 is above the new maximum 29, so it is clamped to 29.
  ASSERT_TRUE(bar.setMax(29));
  EXPECT_EQ(bar.value(), 29);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).toInt(), 29);
  // Widening leaves the value alone; the same value again fires nothing.
  ASSERT_TRUE(bar.setMax(100));
  bar.setValue(29);
  EXPECT_EQ(changes.count(), 1);
}

TEST(TrackBar, AKeyStepEndsAMoveButCodeDoesNot) {
  TrackBar bar;
  bar.setRange(0, 10);
  QSignalSpy finished(&bar, &TrackBar::moveFinished);
  bar.setValue(3);
  EXPECT_EQ(finished.count(), 0);
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(bar.value(), 4);
  EXPECT_EQ(finished.count(), 1);
}

}  // namespace
}  // namespace trawlix
