// What vondrix-upload shows on standard error while it uploads: on a
// terminal one progress bar, redrawn in place; elsewhere (a log, a pipe) one
// plain line per file, without control characters.
#pragma once

#include <QString>
#include <cstdio>

class ProgressDisplay {
 public:
  enum class Mode { Bar, Lines, Quiet };
  ProgressDisplay(Mode mode, std::FILE* out) : mode_(mode), out_(out) {}

  Mode mode() const { return mode_; }

  // The state of the file in work and of the whole run.
  struct State {
    QString name;
    int file_percent = 0;
    QString speed;     // "Speed: 120.50 KB/s", empty before the first sample
    QString file_eta;  // "00:00:12", empty before the first sample
    int run_percent = 0;
    QString run_eta;  // "ETA: 1.2 min"
  };
  // Redraws the bar (Bar mode only).
  void show(const State& state);
  // The file is done: the bar is drawn once more at 100 % and kept, or its
  // plain line is written.
  void file_done(const State& state, const QString& line);
  // The run's last line under the bars (Bar mode only).
  void summary(const QString& text);
  // A message of its own line (errors are always shown, in Quiet mode too).
  void note(const QString& text, bool error = false);
  // Ends a bar drawn last, so what follows starts on a fresh line.
  void end_line();
  // Erases the bar from its line, so that a line written to the same
  // terminal (a file's links) starts on a line of its own.
  void clear_bar();
  // From now on only what the output takes at once is written (the program
  // is ending; a pipe nobody reads must not hold it up).
  void stop_waiting() { waiting_ = false; }

 private:
  void draw(const State& state);
  void write(const QByteArray& bytes);

  Mode mode_;
  std::FILE* out_;
  bool bar_shown_ = false;
  bool waiting_ = true;
};

// `text` as a terminal or a log may show it: each control character (C0,
// DEL, C1) written as an escape, "\x1b" for ESC, "\u009b" for CSI.
QString escaped_controls(const QString& text);

// The width of the terminal behind `out`, or 80.
int terminal_columns(std::FILE* out);
