// The desktop's services, behind one seam so tests can record instead of act.
#pragma once

#include <QString>
#include <memory>

class Shell {
 public:
  virtual ~Shell() = default;
  virtual void open_url(const QString& url) = 0;
  // Plays a .wav file without waiting; errors are ignored.
  virtual void play_sound(const QString& wav_path) = 0;
  // Asks the system to shut down; the result is not used.
  virtual void shutdown_computer() = 0;

  static Shell& get();
  static void install(std::unique_ptr<Shell> shell);
};
