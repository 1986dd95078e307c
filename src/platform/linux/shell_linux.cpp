/*
 * Opens addresses, plays sounds and powers off by starting desktop tools as detached processes, so
 * no call waits for its tool or learns how it ended. One process-wide object serves these requests
 * until install replaces it.
 */
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/shell.h"

namespace {

class LinuxShell : public Shell {
 public:
  void open_url(const QString& url) override {
    // xdg-open takes the address as one argument; no shell is involved.
    QProcess::startDetached("xdg-open", {url});
  }

  void play_sound(const QString& wav_path) override {
    if (!QFileInfo(wav_path).isFile()) return;
    // aplay is tried only when paplay is not installed, not when paplay fails to play.
    for (const char* player : {"paplay", "aplay"}) {
      const QString exe = QStandardPaths::findExecutable(player);
      if (!exe.isEmpty()) {
        QProcess::startDetached(exe, {wav_path});
        return;
      }
    }
  }

  void shutdown_computer() override {
    // The desktop's own power-off request; no forcing.
    QProcess::startDetached("systemctl", {"poweroff"});
  }
};

std::unique_ptr<Shell>& instance() {
  static std::unique_ptr<Shell> shell = std::make_unique<LinuxShell>();
  return shell;
}

}  // namespace

Shell& Shell::get() { return *instance(); }

void Shell::install(std::unique_ptr<Shell> shell) {
  // Null restores the default.
  instance() = shell ? std::move(shell) : std::make_unique<LinuxShell>();
}
