/*
 * Starts programs detached through one process-wide object that install can replace.
 */
#include <QProcess>

#include "platform/process.h"

namespace {

class LinuxProcess : public Process {
 public:
  bool start_detached(const QString& program, const QStringList& arguments) override {
    return QProcess::startDetached(program, arguments);
  }
};

std::unique_ptr<Process>& instance() {
  static std::unique_ptr<Process> process = std::make_unique<LinuxProcess>();
  return process;
}

}  // namespace

Process& Process::get() { return *instance(); }

void Process::install(std::unique_ptr<Process> process) {
  // Null brings back the default; either way the previous object is destroyed, so references from
  // get() must not be kept.
  instance() = process ? std::move(process) : std::make_unique<LinuxProcess>();
}
