#include "engine/number_text.h"

#include <QLocale>

// The user's number format: the default locale's decimal separator, no
// digit grouping.
static QLocale user_locale() {
  QLocale l;
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  return l;
}

QString fixed_text(double value, int decimals) {
  return user_locale().toString(value, 'f', decimals);
}

QString general_text(double value) {
  return user_locale().toString(value, 'g', 15);
}

double read_number(const QString& text, bool* ok) {
  return user_locale().toDouble(text.trimmed(), ok);
}
