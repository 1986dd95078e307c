/*
 * Turns desktop entry text into values a test can compare, refusing what breaks the format.
 * Reading a file yields raw values by group, with no escape undone. The two decoders work on one
 * such value and return nullopt at the first broken rule, so no partial result gets out.
 */
#include "support/desktop_entry.h"

#include <QFile>

namespace vx::test {

Groups read_desktop_file(const QString& path) {
  Groups groups;
  QString group;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return groups;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      group = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    // Only the first '=' separates, so a value may hold more of them. A line without one, or
    // starting with one, is dropped, and a repeated key keeps its last value.
    if (eq > 0) groups[group][line.left(eq).trimmed()] = line.mid(eq + 1);
  }
  return groups;
}

std::optional<QString> unescape_string(const QString& raw) {
  QString out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    if (++i == raw.size()) return std::nullopt;
    switch (raw[i].unicode()) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::optional<QStringList> exec_command(const QString& raw, const QString& chosen) {
  // Two layers of escapes: \\$ inside quotes in the file becomes \$ here and $ in the argument,
  // while a lone \$ already fails in this call.
  const std::optional<QString> value = unescape_string(raw);
  if (!value) return std::nullopt;
  const QString v = *value;
  const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  QStringList args;
  qsizetype i = 0;
  while (i < v.size()) {
    if (v[i] == ' ') {
      ++i;
      continue;
    }
    QString arg;
    if (v[i] == '"') {
      for (++i;; ++i) {
        if (i == v.size()) return std::nullopt;
        if (v[i] == '"') break;
        if (v[i] == '\\') {
          if (++i == v.size() || !QStringLiteral("\"`$\\").contains(v[i])) return std::nullopt;
        } else if (v[i] == '`' || v[i] == '$') {
          return std::nullopt;
        } else if (v[i] == '%') {
          if (++i == v.size() || v[i] != '%') return std::nullopt;
        }
        arg += v[i];
      }
      ++i;
      // A closing quote must end the argument: "a"b is invalid, while "" alone gives an empty one.
      if (i < v.size() && v[i] != ' ') return std::nullopt;
    } else {
      for (; i < v.size() && v[i] != ' '; ++i) {
        if (v[i] == '%') {
          if (++i == v.size()) return std::nullopt;
          if (v[i] == '%') {
            arg += '%';
          } else if (v[i] == 'f' && arg.isEmpty() && (i + 1 == v.size() || v[i + 1] == ' ')) {
            // %f must be a whole argument, so --x=%f is refused; the chosen path goes in unsplit,
            // blanks included.
            arg = chosen;
          } else {
            return std::nullopt;
          }
        } else if (reserved.contains(v[i])) {
          return std::nullopt;
        } else {
          arg += v[i];
        }
      }
    }
    args << arg;
  }
  return args;
}

}  // namespace vx::test
