#include "engine/progress_math.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "support/print_qt.h"
#include "text/language.h"

namespace {
struct CLocale : ::testing::Test {
  void SetUp() override { QLocale::setDefault(QLocale::c()); }
};
}  // namespace

using SpeedSampleTest = CLocale;
using EtaText = CLocale;
using FileEtaCell = CLocale;

namespace {

// A steady line as the display sees it: at most one sample every 20 ms,
// posted by the chunk that ends 20 ms after the last one and carrying the
// speed of the chunk before it (a chunk's time jitters around the mean).
// The first chunks go into the socket's buffer at once.
struct Line {
  const char* name;
  double chunk_kb;
  double mean_ms;    // time a chunk takes on average
  int jitter_ms;     // each chunk takes mean_ms +- up to this many ms
  int burst_chunks;  // chunks at the start that take 1 ms
};

}  // namespace

TEST_F(SpeedSampleTest, OverallRemainingTimeIsRightFromTwoSecondsOnSteadyLines) {
  const Line lines[] = {
      {"100 KB/s", 16, 160, 40, 6},
      {"2 MB/s", 64, 32, 12, 6},
      // Loopback without a limit: chunks land within a few ms, so a single
      // sample reads anything from 21 to 64 MB/s.
      {"unlimited loopback", 64, 2, 1, 0},
  };
  for (const Line& line : lines) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitter(-line.jitter_ms, line.jitter_ms);
    const double rate = line.chunk_kb / line.mean_ms * 1000;  // KB/s
    const double total_kb = rate * 600;                       // ten minutes of work
    SpeedAverage average;
    double done = 0, worst = 0;
    qint64 elapsed_ms = 0, last_sample_ms = -20;
    double previous_speed = 0;
    for (int chunk = 0; done < total_kb; ++chunk) {
      const int ms = chunk < line.burst_chunks ? 1 : int(line.mean_ms) + jitter(random);
      done += line.chunk_kb;
      elapsed_ms += ms;
      const double speed = line.chunk_kb / ms * 1000;
      const double posted = std::exchange(previous_speed, speed);
      if (elapsed_ms - last_sample_ms < 20 || posted == 0) continue;
      last_sample_ms = elapsed_ms;
      take_speed_sample(posted, elapsed_ms, average);
      const double true_minutes = (total_kb - done) / rate / 60;
      if (elapsed_ms < 2000 || true_minutes < 1) continue;
      const double shown = remaining_minutes(total_kb, done, average_speed(average));
      worst = std::max(worst, std::abs(shown - true_minutes) / true_minutes);
    }
    EXPECT_LT(worst, 0.25) << line.name;
  }
}

// Work events of a real upload under a 400 KB/s limit, one 32 KB chunk
// each, in ms from the first: the peer acknowledges some chunks in pairs a
// millisecond apart, and the chunk after such a pair waits twice as long.
constexpr qint64 kBurstyEventsMs[] = {
    0,    60,   142,  225,  306,  388,  470,  552,  634,  715,  797,  878,  960,  1043, 1124,
    1288, 1370, 1452, 1534, 1617, 1698, 1699, 1861, 1863, 1944, 2107, 2189, 2271, 2353, 2435,
    2437, 2519, 2680, 2764, 2844, 2846, 2928, 3090, 3173, 3174, 3256, 3418, 3501, 3502, 3584,
    3666, 3827, 3910, 3910, 3993, 4074, 4157, 4239, 4321, 4403, 4565, 4652, 4653, 4810, 4892,
    4974, 4976, 5139, 5140, 5302, 5384, 5466, 5548, 5632, 5711, 5713, 5876, 5957, 6039, 6122,
    6204, 6287, 6288, 6370, 6532, 6615, 6695, 6778, 6779, 6861, 7023, 7108, 7109, 7189, 7271,
    7353, 7435, 7517, 7679, 7680, 7762, 7843, 7926, 8008, 8170};

// The worker's speed samples, posted at most every 20 ms as the worker
// posts them, into the average that the speed panel and the remaining
// time show: from the second second on it stays near the line's 400 KB/s
// (at first it holds the chunk the limit let through at once).
TEST_F(SpeedSampleTest, BurstyAcknowledgementsShowTheLinesSpeed) {
  SpeedAverage average;
  qint64 point_ms = 0, point_count = 0, last_post_ms = -1000;
  double speed = 0;  // the speed as it stood before the event, as posted
  double lowest = 1e9, highest = 0;
  for (size_t i = 0; i < std::size(kBurstyEventsMs); ++i) {
    const qint64 now = kBurstyEventsMs[i];
    const qint64 count = 32768 * static_cast<qint64>(i + 1);
    const double posted = speed;
    measure_speed(count, now, point_ms, point_count, &speed);
    if (now - last_post_ms < 20) continue;
    last_post_ms = now;
    if (!(posted > 0)) continue;
    take_speed_sample(posted, now, average);
    if (now < 2000) continue;
    lowest = std::min(lowest, average_speed(average));
    highest = std::max(highest, average_speed(average));
  }
  EXPECT_GT(lowest, 400 * 0.85);
  EXPECT_LT(highest, 400 * 1.15);
}

TEST_F(SpeedSampleTest, OneWildSampleHardlyMovesIt) {
  for (const double factor : {10.0, 0.1}) {
    SpeedAverage average;
    qint64 now = 0;
    for (int i = 0; i < 50; ++i) take_speed_sample(100, now += 160, average);
    EXPECT_FALSE(take_speed_sample(100 * factor, now += 160, average)) << factor;
    EXPECT_NEAR(average_speed(average), 100, 25) << factor;
  }
}

TEST_F(SpeedSampleTest, FollowsALastingChangeWithinAFewSeconds) {
  struct Case {
    double before, after;
    int samples_per_second;
  } cases[] = {
      {100, 1000, 6},    // a line ten times faster
      {2000, 200, 30},   // ten times slower
      {2000, 4000, 30},  // twice as fast: averaged in
      {100, 50, 6},
      // Samples once a second, as on a slow line whose peer acknowledges
      // in bursts: a burst at the start is not taken for the line's speed.
      {800, 100, 1},
  };
  for (const Case& c : cases) {
    SpeedAverage average;
    const qint64 step = 1000 / c.samples_per_second;
    qint64 now = 0;
    for (int i = 0; i < 100; ++i) take_speed_sample(c.before, now += step, average);
    for (int i = 0; i < 3 * c.samples_per_second; ++i)
      take_speed_sample(c.after, now += step, average);
    EXPECT_NEAR(average_speed(average), c.after, c.after * 0.25) << c.before << " -> " << c.after;
  }
}

TEST_F(SpeedSampleTest, FirstSampleStartsItAndNoSpeedIsNoSample) {
  SpeedAverage average;
  EXPECT_EQ(average_speed(average), 0);
  for (const double none : {0.0, -5.0, std::nan(""), double(INFINITY)})
    EXPECT_FALSE(take_speed_sample(none, 10, average)) << none;
  EXPECT_TRUE(take_speed_sample(32768, 20, average));
  EXPECT_DOUBLE_EQ(average_speed(average), 32768);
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

// The unit follows the language in force; the English one stays as it was.
TEST_F(EtaText, HoursInTheLanguageInForce) {
  apply_english_texts();
  EXPECT_EQ(eta_time_text(125), "2.1 hrs");
  EXPECT_EQ(msg(Msg::EtaPanel).arg(eta_time_text(90)), "ETA: 1.5 hrs");
  apply_german_texts();
  EXPECT_EQ(eta_time_text(125), "2.1 Std.");
  EXPECT_EQ(msg(Msg::EtaPanel).arg(eta_time_text(30)), "Restzeit: 30 min");
  apply_english_texts();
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
