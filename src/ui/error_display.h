// Where errors that no code caught end up: the debug memo under the queue.
// No dialog is shown and the program goes on.
#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

// The application's (VxApplication::error_display); nothing without one.
void set_error_display(std::function<void(const QString&)> display);
// What the debug memo shows also goes to the standard error stream, a line
// per message line, so a terminal or the session's journal keeps it after
// the memo has moved on to the next message.
void log_message(const QString& message);
void AppEventException(const QString& message);

// Runs an event handler; an exception it throws goes to the error display.
template <typename F>
void guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    AppEventException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    AppEventException(QStringLiteral("Unknown error"));
  }
}
