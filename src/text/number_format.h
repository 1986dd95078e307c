// Numbers held as text in grid cells and files (sizes, speeds) are written in
// the user's number format: the default QLocale's decimal separator, no digit
// grouping, '-' for the minus sign and the digits 0-9.
#pragma once

#include <QString>

// `decimals` places after the separator: format_fixed(1234.5, 2) is "1234.50"
// or "1234,50".
QString format_fixed(double value, int decimals);

// Reads what format_fixed and format_general write under the current default
// locale. Surrounding blanks are ignored; digit grouping, the other
// separator and anything else make it fail (ok false, result 0).
double parse_user_number(const QString& text, bool* ok = nullptr);

// The shortest general form with up to 15 significant digits: 59.9 -> "59.9",
// 2 -> "2", 1e20 -> "1E20", 0.00001 -> "1E-5".
QString format_general(double value);
