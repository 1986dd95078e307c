// Numbers as text in the user's number format, as the engine writes and
// reads them (grid cells, status panels).
#pragma once

#include <QString>

QString fixed_text(double value, int decimals);
QString general_text(double value);
double read_number(const QString& text, bool* ok = nullptr);
