// A desktop shell that notes the pages it is asked to open and does nothing
// else: no browser, no sound, no shutdown.
#pragma once

#include <QStringList>

#include "platform/shell.h"

namespace vx::test {

class RecordingShell : public Shell {
 public:
  explicit RecordingShell(QStringList* urls) : urls_(urls) {}
  void open_url(const QString& url) override { *urls_ << url; }
  void play_sound(const QString&) override {}
  void shutdown_computer() override {}

 private:
  QStringList* urls_;
};

}  // namespace vx::test
