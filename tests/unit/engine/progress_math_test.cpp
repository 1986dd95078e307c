#include "engine/progress_math.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "print_qt.h"

namespace {
struct CLocale : ::testing::Test {
  void SetUp() override { QLocale::setDefault(QLocale::c()); }
};
}  // namespace

using SpeedSampleTest = CLocale;
using EtaText = CLocale;
using FileEtaCell = CLocale;

TEST_F(SpeedSampleTest, TakenOnlyNearTheAverageAndBelow5000) {
  struct Case {
    double sum, count, speed;
    bool taken;
    double average_before;
  } cases[] = {
      {0, 1, 250, false, 0},         // average 0: 250 is not within 200 of it
      {0, 1, 150, true, 0},          //
      {0, 0, 150, true, 0},          // a count of 0 counts as 1
      {4900, 1, 5000, false, 4900},  // 5000 is not below 5000
      {5900, 1, 6000, false, 5900},  // 6000 never goes in
      {1000, 2, 700, false, 500},    // strictly inside (500-200, 500+200)
      {1000, 2, 300, false, 500},   {1000, 2, 699, true, 500}, {1000, 2, 301, true, 500},
  };
  for (const Case& c : cases) {
    double sum = c.sum, count = c.count;
    const SpeedSample s = take_speed_sample(c.speed, sum, count);
    EXPECT_EQ(s.taken, c.taken) << c.speed;
    EXPECT_DOUBLE_EQ(s.average, c.average_before) << c.speed;
    if (c.taken) {
      EXPECT_DOUBLE_EQ(sum, c.sum + static_cast<int>(c.speed));
      EXPECT_DOUBLE_EQ(count, (c.count == 0 ? 1 : c.count) + 1);
    } else {
      EXPECT_DOUBLE_EQ(sum, c.sum);
    }
  }
  double sum = 0, count = 1;
  take_speed_sample(150.9, sum, count);
  EXPECT_DOUBLE_EQ(sum, 150);  // fraction cut off
}

TEST_F(EtaText, MinutesHoursAndExactlySixty) {
  EXPECT_EQ(eta_time_text(59.9), "59.9 min");
  EXPECT_EQ(eta_time_text(60.0), "");
  EXPECT_EQ(eta_time_text(125), "2.1 hrs");
  EXPECT_EQ(eta_time_text(2), "2 min");
  // Rounded to one decimal before the test against 60.
  EXPECT_EQ(eta_time_text(remaining_minutes(60 * 60 * 10 - 3, 0, 10)), "");
  // An average that is not above 0 counts as 1 KB/s.
  EXPECT_DOUBLE_EQ(remaining_minutes(600, 0, 0), 10);
  EXPECT_DOUBLE_EQ(remaining_minutes(1000, 400, 10), 1);
}

TEST_F(EtaText, UsersDecimalSeparator) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(eta_time_text(59.9), "59,9 min");
  EXPECT_EQ(eta_time_text(125), "2,1 hrs");
  EXPECT_EQ(speed_text(1234.567), "1234,57");
  QLocale::setDefault(QLocale::c());
}

TEST_F(FileEtaCell, Format) {
  struct Case {
    qint64 elapsed, total, count;
    const char* cell;
  } cases[] = {
      {1000, 2000, 1000, "00:00:01"},
      {10000, 3700, 10, "01:01:30"},       // 3690 s
      {1000 * 3600, 101, 1, "100:00:00"},  // hours above 99 take more digits
      {1000, 2000, 0, ""},                 // nothing sent yet
      {1499, 2, 1, "00:00:01"},            // 1.499 s rounds down
      {1500, 2, 1, "00:00:02"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(file_eta_cell(c.elapsed, c.total, c.count), c.cell) << c.elapsed << " " << c.count;
}

TEST(FilePercent, WholeKilobytes) {
  EXPECT_EQ(file_percent(0, 1000), 0);
  EXPECT_EQ(file_percent(1000, 1000), 0);  // a body under 1024 bytes shows 0 while sending
  EXPECT_EQ(file_percent(512 * 1024, 1024 * 1024), 50);
  EXPECT_EQ(file_percent(1024 * 1024, 1024 * 1024), 100);
  EXPECT_EQ(file_percent(2047, 3072), 33);  // 1 * 100 div 3
}

TEST(PercentPanel, OneRowShowsFileTwoRowsShowOverall) {
  EXPECT_EQ(percent_panel_text(1, 40, 900, 1000), "40 %");
  EXPECT_EQ(percent_panel_text(0, 40, 900, 1000), "40 %");
  EXPECT_EQ(percent_panel_text(2, 40, 900, 1000), "90 %");
  EXPECT_EQ(percent_panel_text(2, 40, -10, 1000), "0 %");
  EXPECT_EQ(percent_panel_text(3, 40, 0, 0), "0 %");
}
