#include "ui/snap.h"

#include <gtest/gtest.h>

namespace {

struct SnapCase {
  int proposed_top;
  int expected_top;
};

class SnapTop : public ::testing::TestWithParam<SnapCase> {};

// A work area 1000 pixels high and a window 479 pixels high; the left edge
// (500) is far from both sides and never moves.
TEST_P(SnapTop, SnapsToTheTopAndToTheBottomOfTheWorkArea) {
  const SnapCase& c = GetParam();
  const QPoint p = snap_window_position({500, c.proposed_top}, {644, 479}, {1600, 1000});
  EXPECT_EQ(p.y(), c.expected_top) << c.proposed_top;
  EXPECT_EQ(p.x(), 500);
}

INSTANTIATE_TEST_SUITE_P(Table, SnapTop,
                         ::testing::Values(SnapCase{15, 0}, SnapCase{21, 21}, SnapCase{-20, 0},
                                           SnapCase{20, 0}, SnapCase{-21, -21},
                                           // bottom 984: within 20 of 1000
                                           SnapCase{505, 521},
                                           // bottom 980: exactly 20 short stays
                                           SnapCase{501, 501}, SnapCase{540, 521},
                                           SnapCase{541, 541}));

TEST(SnapLeft, UsesTheWorkAreaWidthForTheRightEdge) {
  EXPECT_EQ(snap_window_position({10, 300}, {644, 479}, {1280, 1000}).x(), 0);
  EXPECT_EQ(snap_window_position({630, 300}, {644, 479}, {1280, 1000}).x(), 636);
  EXPECT_EQ(snap_window_position({600, 300}, {644, 479}, {1280, 1000}).x(), 600);
}

}  // namespace
