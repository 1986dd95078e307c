// Starting outside programs, behind one seam so tests can record instead of
// start. A program is always started directly with an argument list, never
// through a command interpreter, so no argument needs quoting.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class Process {
 public:
  virtual ~Process() = default;
  // Starts `program` with `arguments` (one element = one argument) and does
  // not wait for it. The working folder is the program's own current one.
  // False when the program could not be started.
  virtual bool start_detached(const QString& program, const QStringList& arguments) = 0;

  // The program-wide instance; the system's one unless a test installed another.
  static Process& get();
  // Installs `process`; an empty pointer puts the system's one back.
  static void install(std::unique_ptr<Process> process);
};
