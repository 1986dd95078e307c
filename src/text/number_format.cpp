/*
 * Turns doubles into text and back by way of the point-decimal form QString uses. The formatters
 * let QString::number write, tidy the result and put in the locale's separator last;
 * parse_user_number swaps the separator back to a point before converting. The default QLocale is
 * asked on each call, so text written under one locale may be refused under another.
 */
#include "text/number_format.h"

#include <QLocale>
#include <cmath>

namespace {

QString decimal_point() { return QLocale().decimalPoint(); }

QString not_finite(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// "-0.00" and "-0" read as a sign on nothing; show them as zero.
QString drop_negative_zero(QString text) {
  if (!text.startsWith(u'-')) return text;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'e' || c == u'E') break;
    if (c.isDigit() && c != u'0') return text;
  }
  return text.mid(1);
}

}  // namespace

QString format_fixed(double value, int decimals) {
  if (!std::isfinite(value)) return not_finite(value);
  QString text = drop_negative_zero(QString::number(value, 'f', decimals < 0 ? 0 : decimals));
  return text.replace(u'.', decimal_point());
}

double parse_user_number(const QString& text, bool* ok) {
  if (ok != nullptr) *ok = false;
  QString t = text.trimmed();
  const QString dp = decimal_point();
  if (t.isEmpty()) return 0;
  // Has to come before the swap: with a decimal comma, "1.234" would otherwise pass as 1.234
  // instead of being refused.
  if (dp != QLatin1String(".") && t.contains(u'.')) return 0;
  t.replace(dp, QStringLiteral("."));
  for (const QChar c : t) {
    const bool allowed =
        (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E';
    if (!allowed) return 0;
  }
  bool good = false;
  const double value = t.toDouble(&good);
  if (!good || !std::isfinite(value)) return 0;
  if (ok != nullptr) *ok = true;
  return value;
}

QString format_general(double value) {
  if (!std::isfinite(value)) return not_finite(value);
  QString text = drop_negative_zero(QString::number(value, 'g', 15));
  // "1e+20" -> "1E20", "1e-05" -> "1E-5".
  const qsizetype e = text.indexOf(u'e');
  if (e >= 0) {
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    // The sign is set aside so that the zeros behind it can go: "-05" becomes "5", then "E-5".
    const bool negative = exponent.startsWith(u'-');
    if (exponent.startsWith(u'-') || exponent.startsWith(u'+')) exponent.remove(0, 1);
    while (exponent.size() > 1 && exponent.startsWith(u'0')) exponent.remove(0, 1);
    text = mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
  }
  return text.replace(u'.', decimal_point());
}
