// Helpers shared by the files of the settings page (settings_page*.cpp).
#pragma once

#include <QString>
#include <stdexcept>

namespace settings_page_detail {

// Hints and help texts break their lines with CR.
inline QString with_line_breaks(QString text) { return text.replace(QChar('\r'), QChar('\n')); }

// A stored number the way the settings always read it: a whole decimal
// number or an error that ends what is being done.
inline int whole_number(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  if (!ok) throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
  return n;
}

}  // namespace settings_page_detail
