#include "cli/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "text/language.h"

int terminal_columns(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
  return 80;
}

void ProgressDisplay::write(const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out_);
  std::fflush(out_);
}

void ProgressDisplay::show(const State& state) {
  if (mode_ == Mode::Bar) draw(state);
}

// "  45 % [#########...........] name  Speed: 1.2 KB/s  00:00:12 | all 30 %  ETA: 1.2 min"
void ProgressDisplay::draw(const State& state) {
  const int file_pct = std::clamp(state.file_percent, 0, 100);
  QString tail = "  " + state.speed;
  if (!state.file_eta.isEmpty()) tail += "  " + state.file_eta;
  tail += QStringLiteral(" | %1 %2 %").arg(msg(Msg::CliAll)).arg(state.run_percent);
  if (!state.run_eta.isEmpty()) tail += "  " + state.run_eta;
  constexpr int kBarWidth = 20;
  const int filled = file_pct * kBarWidth / 100;
  const QString head = QStringLiteral("%1 % [%2%3] ")
                           .arg(file_pct, 3)
                           .arg(QString(filled, '#'), QString(kBarWidth - filled, '.'));
  // The name gives way when the line would be wider than the terminal; a
  // line that wraps could not be redrawn in place.
  const int room = terminal_columns(out_) - 1 - int(head.size() + tail.size());
  QString name = state.name;
  for (QChar& c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = '?';
  if (room < 4)
    name.clear();
  else if (name.size() > room)
    name = name.left(room - 3) + "...";
  // Back to the line's start, the new text, and the rest of the old line erased.
  write("\r" + (head + name + tail).toLocal8Bit() + "\x1b[K");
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
      write(line.toLocal8Bit() + "\n");
      break;
    case Mode::Quiet:
      break;
  }
}

void ProgressDisplay::note(const QString& text, bool error) {
  if (mode_ == Mode::Quiet && !error) return;
  end_line();
  QString shown = text;
  // A log gets one message a line, and no byte that moves a terminal's cursor.
  for (QChar& c : shown)
    if (c == '\n')
      c = ' ';
    else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      c = '?';
  write("vondrix-upload: " + shown.toLocal8Bit() + "\n");
}

void ProgressDisplay::end_line() {
  if (!bar_shown_) return;
  write("\n");
  bar_shown_ = false;
}
