#pragma once
// Desktop entries read by the rules of the desktop entry format, for tests
// of the files the program writes and installs.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace vx::test {

// group -> key -> raw value. Comments and blank lines are skipped; a missing
// file gives no groups.
using Groups = std::map<QString, std::map<QString, QString>>;
Groups read_desktop_file(const QString& path);

// The value of a string key: \s \n \t \r \\ are its only escapes.
std::optional<QString> unescape_string(const QString& raw);

// The command an Exec value runs when `chosen` is the item picked: arguments
// split at blanks, double quotes group, inside them only " ` $ \ may follow a
// backslash; reserved characters outside quotes, field codes inside quotes
// and any field code other than %f and %% make the value invalid.
std::optional<QStringList> exec_command(const QString& raw, const QString& chosen);

}  // namespace vx::test
