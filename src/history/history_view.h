// Which entries of history.dat the History grid shows and in what order: a
// search over the file name, both links and the date and time of each entry,
// and the orders of its columns. The file itself is never reordered; a view
// is a list of line numbers.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

#include "history/history_text.h"

// The words of a search text: split at blanks, each matched on its own.
QStringList search_words(const QString& text);

// Whether every word occurs (letter case ignored) in the entry's file name,
// download link, delete link, date or time. No words: every entry.
bool entry_matches(QByteArrayView line, const QStringList& words);

// What a view is ordered by; file_order keeps the lines as they stand.
enum class HistoryOrder { file_order, name, size, date };

// The date and time of an entry as a number that orders as time does; -1
// when they cannot be read. Days, months and years are told apart by their
// separator as the program writes them: "." day first, "/" month first
// unless the locale writes its dates day first with "/", "-" year first.
qint64 history_date_key(const QString& date, const QString& time);

// Lines 0 .. count - 1 of `text` ordered by `order`, ascending; entries that
// compare equal keep their file order. Empty when `cancel` was set meanwhile.
std::vector<int> ordered_lines(const HistoryText& text, int count, HistoryOrder order,
                               const std::atomic<bool>& cancel);
