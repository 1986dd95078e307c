// The formulas behind the progress display: file percent, the speed average
// filter, the remaining times and the percentage panel.
#pragma once

#include <QString>
#include <QtGlobal>

// (count div 1024) * 100 div max(1, work_max div 1024), whole numbers.
int file_percent(qint64 count, qint64 work_max);

// The smoothed speed behind the overall remaining time (take_speed_sample).
// It is kept as a pace, milliseconds per KB: the remaining time is the
// remaining KB times the pace, so averaging paces averages remaining times.
struct SpeedAverage {
  double pace = 0;     // ms per KB; 0 before the first sample
  qint64 last_ms = 0;  // when the last sample came
  int off_streak = 0;  // samples in a row far off the average, one side
  int off_side = 0;    // +1 slower, -1 faster than the average
  double off_pace_sum = 0;
  qint64 off_since_ms = 0;  // when the last sample before that run came
};

// Adds a speed sample (KB/s) taken at `now_ms` to the average and says
// whether it went in. The first sample starts the average. A sample more
// than four times faster or slower than the average (a burst into a buffer,
// a short stall) is left out, but a run of such samples on the same side
// (eight, or two or more over two seconds where samples come seldom) is a
// lasting change of speed: the average starts again from them. Other
// samples move the average towards them by the time since the last one, so
// it follows about the last second and a half however often samples come.
bool take_speed_sample(double speed, qint64 now_ms, SpeedAverage& average);

// A work event's speed sample in KB/s (bytes per ms): the bytes since the
// last measuring point over the time since it, once at least
// kSpeedSpanMs have passed; the point then moves to this event and the
// function says true. A shorter span leaves everything as it was. The
// peer acknowledges in bursts, so a single event's span reads anything
// from a stall to many times the line's speed; over a span of a few
// events the bytes of a burst count where they belong.
constexpr qint64 kSpeedSpanMs = 250;
bool measure_speed(qint64 count, qint64 now_ms, qint64& point_ms, qint64& point_count,
                   double* speed);

// The average in KB/s; 0 before the first sample.
double average_speed(const SpeedAverage& average);

// Overall remaining minutes, rounded to one decimal; an average that is not
// above 0 counts as 1 KB/s.
double remaining_minutes(double queue_total_kb, double done_kb, double average_kbs);

// "59.9 min", "2.1 hrs", or empty for exactly 60 (numbers in the user's format).
QString eta_time_text(double minutes);

// The ETA cell of the file in work: "%.2d:%.2d:%.2d" of the remaining time;
// hours above 99 take more digits. Empty when count is 0.
QString file_eta_cell(qint64 elapsed_ms, qint64 work_total, qint64 count);

// The progress panel: the file percent with one row, else the overall percent
// of everything queued; never below "0 %".
QString percent_panel_text(int row_count, int file_pct, double done_kb, double queue_total_kb);

// The speed text of a work event: bytes per millisecond (KB/s of 1000
// bytes) with two decimals in the user's number format.
QString speed_text(double kb_per_s);
