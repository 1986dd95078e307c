/*
 * Joins arguments into one quoted text and picks them out again by position, scanning from the
 * start for each index.
 */
#include "app/command_line.h"

namespace {
constexpr int kMaxToken = 4096;

// Outside quotes, NUL neither separates nor joins a token, so get_argument sticks there and later
// tokens are empty.
bool is_separator(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }
}  // namespace

QString get_argument(const QString& text, int index) {
  const int n = text.size();
  int p = 0;
  QString token;
  for (int i = 0; i <= index; ++i) {
    // Skip separators and pairs of empty quotes.
    for (;;) {
      while (p < n && is_separator(text[p])) ++p;
      // Such a pair takes no index: in a "" b, token 1 is b.
      if (p + 1 < n && text[p] == '"' && text[p + 1] == '"') {
        p += 2;
        continue;
      }
      break;
    }
    token.clear();
    // Quotes may open mid-token: x" y"z gives x yz.
    while (p < n && text[p].unicode() > 32 && token.size() < kMaxToken) {
      if (text[p] == '"') {
        ++p;
        while (p < n && text[p] != '"' && token.size() < kMaxToken) token += text[p++];
        if (p < n && text[p] == '"') ++p;
      } else {
        token += text[p++];
      }
    }
    // A token cut at the limit: its remaining characters belong to nobody.
    while (p < n && text[p].unicode() > 32) ++p;
    if (i < index && token.isEmpty()) return {};
  }
  return token;
}

// An argument must hold no double quote, as it would close the quoting early.
QString join_command_line(const QStringList& arguments) {
  QStringList parts;
  for (const QString& a : arguments) parts << '"' + a + '"';
  return parts.join(' ');
}
