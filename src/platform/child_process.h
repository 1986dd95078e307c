// How the program starts the archiver.
#pragma once

#include <QtGlobal>

class QProcess;

// The child gets a session of its own, without a controlling terminal, so
// that an archiver asking for a password reads it from its standard input
// and never from the terminal the program may have been started from.
void run_without_terminal(QProcess& process);

// Ends the process `pid` started with run_without_terminal and every
// process of its group (the children of an archiver that is a script).
void end_process_group(qint64 pid);
