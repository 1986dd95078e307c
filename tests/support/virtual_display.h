#pragma once
// A virtual X server of the test's own (Xvfb on a free display number) and
// xdotool on it: a real copy of the program shows its windows there, and the
// test finds them by title and clicks into them the way a person does with
// the mouse.

#include <QProcess>
#include <QString>
#include <optional>

namespace vx::test {

// Where a top-level window lies on the screen.
struct ScreenWindow {
  QString id;  // the X window id as xdotool prints it
  int x = 0, y = 0, width = 0, height = 0;
};

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();

  // The programs this needs that are not installed ("Xvfb xdotool"); empty
  // when all are there.
  static QString missing_tools();

  // Starts Xvfb (1280x800) and waits until it takes connections. False with
  // the reason in `why` when it did not come up.
  bool start(QString* why);
  // ":N", for DISPLAY.
  QString name() const { return name_; }

  // The visible window whose title is exactly `title`, once it is there.
  std::optional<ScreenWindow> wait_for_window(const QString& title, int timeout_ms) const;
  // A left click at (`x`, `y`) of the screen.
  bool click(int x, int y) const;
  // Asks `window` to close the way a window manager's close button does
  // (a WM_DELETE_WINDOW message to its owner); true once the X server has
  // delivered it.
  bool request_close(const ScreenWindow& window) const;

 private:
  // xdotool's standard output, or nothing when it failed.
  std::optional<QByteArray> xdotool(const QStringList& args) const;

  QProcess server_;
  QString name_;
};

}  // namespace vx::test
