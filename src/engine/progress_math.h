// The formulas behind the progress display: file percent, the speed average
// filter, the remaining times and the percentage panel.
#pragma once

#include <QString>
#include <QtGlobal>

// (count div 1024) * 100 div max(1, work_max div 1024), whole numbers.
int file_percent(qint64 count, qint64 work_max);

// The average speed before a sample, and whether the sample went in: a
// speed is averaged in only when it lies strictly within 200 KB/s of the
// average and below 5000 KB/s. The count is raised to 1 first if it is 0.
struct SpeedSample {
  double average = 0;
  bool taken = false;
};
SpeedSample take_speed_sample(double speed, double& sum, double& count);

// Overall remaining minutes, rounded to one decimal; an average that is not
// above 0 counts as 1 KB/s.
double remaining_minutes(double queue_total_kb, double done_kb, double average_kbs);

// "59.9 min", "2.1 hrs", or empty for exactly 60 (numbers in the user's format).
QString eta_time_text(double minutes);

// The ETA cell of the file in work: "%.2d:%.2d:%.2d" of the remaining time;
// hours above 99 take more digits. Empty when count is 0.
QString file_eta_cell(qint64 elapsed_ms, qint64 work_total, qint64 count);

// Status panel 3: the file percent with one row, else the overall percent
// of everything queued; never below "0 %".
QString percent_panel_text(int row_count, int file_pct, double done_kb, double queue_total_kb);

// The speed text of a work event: bytes per millisecond (KB/s of 1000
// bytes) with two decimals in the user's number format.
QString speed_text(double kb_per_s);
