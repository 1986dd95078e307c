#include "cli/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/termination_signals.h"
#include "text/language.h"

QString escaped_controls(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7f)
      shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QChar('0'));
    else if (u >= 0x80 && u <= 0x9f)
      shown += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar('0'));
    else
      shown += c;
  }
  return shown;
}

int terminal_columns(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void ProgressDisplay::write(const QByteArray& bytes) {
  // A message that cannot be written has nowhere else to go.
  write_watching_termination_signals(::fileno(out_), bytes.constData(), size_t(bytes.size()),
                                     waiting_);
}

void ProgressDisplay::show(const State& state) {
  if (mode_ == Mode::Bar) draw(state);
}

// "  45 % [#########...........] name  Speed: 1.2 KB/s  00:00:12 | all 30 %  ETA: 1.2 min"
//
// The line is never wider than the terminal less one column: a line that
// wraps could not be redrawn in place. What gives way first: the run's ETA,
// the file's, the speed, the run's percent, half the bar, the bar; the
// name is shortened in its middle, and the percent stays.
void ProgressDisplay::draw(const State& state) {
  const int width = std::max(terminal_columns(out_) - 1, 1);
  const int file_pct = std::clamp(state.file_percent, 0, 100);
  const QString percent = QStringLiteral("%1 %").arg(file_pct, 3);
  const QString name = escaped_controls(state.name);
  // The optional fields, the one given up first first.
  QString fields[] = {
      state.run_eta.isEmpty() ? QString() : "  " + state.run_eta,
      state.file_eta.isEmpty() ? QString() : "  " + state.file_eta,
      state.speed.isEmpty() ? QString() : "  " + state.speed,
      QStringLiteral(" | %1 %2 %").arg(msg(Msg::CliAll)).arg(state.run_percent),
  };
  int bar_width = 20;
  auto bar_part = [&] {
    if (bar_width == 0) return QStringLiteral(" ");
    const int filled = file_pct * bar_width / 100;
    return " [" + QString(filled, '#') + QString(bar_width - filled, '.') + "] ";
  };
  auto tail = [&] {
    // Shown in the order of the line, not the order given up.
    return fields[2] + fields[1] + fields[3] + fields[0];
  };
  // The name keeps a dozen characters (all of a shorter one) before
  // anything else gives way.
  const int name_keeps = std::min<int>(int(name.size()), 12);
  auto needed = [&] { return int(percent.size() + bar_part().size() + tail().size()) + name_keeps; };
  for (QString& field : fields)
    if (needed() > width) field.clear();
  if (needed() > width) bar_width = 10;
  if (needed() > width) bar_width = 0;
  const QString head = percent + bar_part();
  const QString rest = tail();
  const int room = width - int(head.size() + rest.size());
  QString shown = name;
  if (shown.size() > room) {
    if (room < 5) {
      shown = shown.left(std::max(room, 0));
    } else {
      // Its start and its end (the extension) stay.
      const int end = std::min(8, (room - 3) / 2);
      shown = shown.left(room - 3 - end) + "..." + shown.right(end);
    }
  }
  // Back to the line's start, the new text, and the rest of the old line erased.
  write("\r" + (head + shown + rest).left(width).toLocal8Bit() + "\x1b[K");
  bar_shown_ = true;
}

void ProgressDisplay::file_done(const State& state, const QString& line) {
  switch (mode_) {
    case Mode::Bar:
      draw(state);
      write("\n");
      bar_shown_ = false;
      break;
    case Mode::Lines:
      write(escaped_controls(line).toLocal8Bit() + "\n");
      break;
    case Mode::Quiet:
      break;
  }
}

void ProgressDisplay::note(const QString& text, bool error) {
  if (mode_ == Mode::Quiet && !error) return;
  end_line();
  // A log gets one message a line (a message's own line breaks become
  // spaces), and no character that moves a terminal's cursor.
  QString shown = text;
  shown.replace('\n', ' ');
  write("vondrix-upload: " + escaped_controls(shown).toLocal8Bit() + "\n");
}

void ProgressDisplay::summary(const QString& text) {
  if (mode_ != Mode::Bar) return;
  end_line();
  write(escaped_controls(text).toLocal8Bit() + "\n");
}

void ProgressDisplay::end_line() {
  if (!bar_shown_) return;
  write("\n");
  bar_shown_ = false;
}

void ProgressDisplay::clear_bar() {
  if (!bar_shown_) return;
  write("\r\x1b[K");
  bar_shown_ = false;
}
