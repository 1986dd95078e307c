/*
 * Turns byte counts and times into the numbers and texts of the progress display. A work event's
 * bytes become a speed over a span of time, that speed is filtered into a running average, and the
 * average gives the remaining minutes. The state lives in the caller's variables, so samples have
 * to arrive in time order.
 */
#include "engine/progress_math.h"

#include <cmath>

#include "text/language.h"
#include "text/number_format.h"

int file_percent(qint64 count, qint64 work_max) {
  // Both sides are cut to whole KB before dividing: 1536 of 4096 bytes gives 1 * 100 / 4 = 25. The
  // floor of 1 keeps a file below 1 KB from dividing by zero.
  const qint64 max_kb = std::max<qint64>(1, work_max / 1024);
  return static_cast<int>((count / 1024) * 100 / max_kb);
}

namespace {
constexpr double kOutlierFactor = 4;       // this many times off the average
constexpr int kLastingChange = 8;          // outliers in a row that move it
constexpr qint64 kLastingChangeMs = 2000;  // or outliers (two at least) for this long
constexpr double kMemoryMs = 1500;         // how far back the average looks
}  // namespace

bool take_speed_sample(double speed, qint64 now_ms, SpeedAverage& a) {
  if (!(speed > 0) || !std::isfinite(speed)) return false;
  const double pace = 1 / speed;
  const qint64 previous_ms = a.last_ms;
  const qint64 since_last = std::max<qint64>(1, now_ms - previous_ms);
  // Moves on even for a sample left out below, so the next weight covers only the time since this
  // one.
  a.last_ms = now_ms;
  if (!(a.pace > 0)) {
    a = SpeedAverage{};
    a.pace = pace;
    a.last_ms = now_ms;
    return true;
  }
  // With an average of 1 ms per KB, 200 KB/s is a pace of 5 and gives 1, while 5000 KB/s is 0.2
  // and gives -1. Exactly four times off still counts as ordinary.
  const int side = pace > a.pace * kOutlierFactor ? 1 : pace * kOutlierFactor < a.pace ? -1 : 0;
  if (side == 0) {
    // A gap of 150 ms weighs about 0.1, one of 1500 ms about 0.63.
    const double weight = 1 - std::exp(-static_cast<double>(since_last) / kMemoryMs);
    a.pace += weight * (pace - a.pace);
    a.off_streak = 0;
    a.off_side = 0;
    a.off_pace_sum = 0;
    return true;
  }
  if (side != a.off_side) {
    a.off_side = side;
    a.off_streak = 0;
    a.off_pace_sum = 0;
    // Timed from the sample before the run: after one at 0 ms, outliers at 1000 and 2000 ms
    // already last long enough.
    a.off_since_ms = previous_ms;
  }
  ++a.off_streak;
  a.off_pace_sum += pace;
  const bool lasting = a.off_streak >= kLastingChange ||
                       (a.off_streak >= 2 && now_ms - a.off_since_ms >= kLastingChangeMs);
  if (!lasting) return false;
  a.pace = a.off_pace_sum / a.off_streak;
  a.off_streak = 0;
  a.off_side = 0;
  a.off_pace_sum = 0;
  return true;
}

bool measure_speed(qint64 count, qint64 now_ms, qint64& point_ms, qint64& point_count,
                   double* speed) {
  if (now_ms - point_ms < kSpeedSpanMs) return false;
  *speed = static_cast<double>(count - point_count) / static_cast<double>(now_ms - point_ms);
  point_ms = now_ms;
  point_count = count;
  return true;
}

double average_speed(const SpeedAverage& a) { return a.pace > 0 ? 1 / a.pace : 0; }

double remaining_minutes(double queue_total_kb, double done_kb, double average_kbs) {
  if (!(average_kbs > 0)) average_kbs = 1;
  const double minutes = (queue_total_kb - done_kb) / average_kbs / 60;
  // One decimal, the way the text with one decimal reads back.
  return std::round(minutes * 10) / 10;
}

QString eta_time_text(double minutes) {
  if (minutes > 60)
    return format_fixed(minutes / 60, 1) + u' ' +
           (msg(Msg::HoursUnit).isEmpty() ? QStringLiteral("hrs") : msg(Msg::HoursUnit));
  if (minutes < 60) return format_general(minutes) + " min";
  return {};
}

QString file_eta_cell(qint64 elapsed_ms, qint64 work_total, qint64 count) {
  if (count == 0) return {};
  const double secs_f =
      static_cast<double>(elapsed_ms) * static_cast<double>(work_total - count) / count / 1000.0;
  // 1000 of 4000 bytes in 10000 ms leaves 30 seconds, shown as 00:00:30.
  const qint64 secs = std::llround(secs_f);
  return QString::asprintf("%.2lld:%.2lld:%.2lld", secs / 3600, (secs / 60) % 60, secs % 60);
}

QString percent_panel_text(int row_count, int file_pct, double done_kb, double queue_total_kb) {
  if (row_count <= 1) return QString::number(file_pct) + " %";
  const qint64 overall = queue_total_kb > 0 ? std::llround(done_kb * 100 / queue_total_kb) : 0;
  if (overall < 0) return "0 %";
  return QString::number(overall) + " %";
}

QString speed_text(double kb_per_s) { return format_fixed(kb_per_s, 2); }
