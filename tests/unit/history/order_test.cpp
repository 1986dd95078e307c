// The orders of the History grid over more entries than a handful: names of
// any length, tied over long stretches, in both letter cases and with German
// letters; sizes and dates as numbers; equal entries in file order.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

#include "files/text_file.h"
#include "history/history_text.h"
#include "history/history_view.h"

namespace {

HistoryText text_of(const QStringList& lines) { return HistoryText(text_file_bytes(lines)); }

std::vector<int> ordered(const HistoryText& text, int count, HistoryOrder order) {
  const std::atomic<bool> no_stop{false};
  return ordered_lines(text, count, order, no_stop);
}

// Line numbers 0 .. keys.size() - 1 ordered by their keys, equal keys in file order.
template <typename Key>
std::vector<int> expected_order(const std::vector<Key>& keys) {
  std::vector<int> lines(keys.size());
  std::iota(lines.begin(), lines.end(), 0);
  std::stable_sort(lines.begin(), lines.end(),
                   [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
  return lines;
}

TEST(HistoryOrderTest, NamesOrderAsFoldedBytesWhateverTheirLength) {
  // Written as history.dat holds them; the second column is the name the
  // order compares, folded to one letter case.
  const struct {
    const char* field;
    const char* name;
  } names[] = {
      {"holiday_photos_10.zip", "holiday_photos_10.zip"},
      {"holiday_photos_9.zip", "holiday_photos_9.zip"},
      {"holiday_photos_100.zip", "holiday_photos_100.zip"},
      {"Holiday_Photos_10.ZIP", "holiday_photos_10.zip"},  // equal to the first
      {"abcdefg", "abcdefg"},                              // 7 bytes
      {"abcdefgh", "abcdefgh"},                            // 8
      {"ABCDEFGH", "abcdefgh"},
      {"abcdefghi", "abcdefghi"},                  // 9
      {"abcdefghijklmnop", "abcdefghijklmnop"},    // 16
      {"abcdefghijklmnoP", "abcdefghijklmnop"},    // 16, equal
      {"abcdefghijklmnopq", "abcdefghijklmnopq"},  // 17
      {"abcdefghijklmnopA", "abcdefghijklmnopa"},  // 17, before the one above
      {"Über_alles.txt", "über_alles.txt"},
      {"über_alles.txt", "über_alles.txt"},
      {"uber_alles.txt", "uber_alles.txt"},
      {"ÄRGER.txt", "ärger.txt"},
      {"Zebra", "zebra"},
      {"\"a name with blanks.doc\"", "a name with blanks.doc"},
      {"\"A NAME WITH BLANKS.doc\"", "a name with blanks.doc"},
      {"0123456789012345678901234567890123456789_x", "0123456789012345678901234567890123456789_x"},
      {"0123456789012345678901234567890123456789_W", "0123456789012345678901234567890123456789_w"},
  };
  const int kinds = int(std::size(names));
  QStringList lines;
  std::vector<QByteArray> keys;
  // Each name four times, scattered over the file: more entries than are
  // ordered one by one, and ties that only the file's order settles.
  for (int i = 0; i < 4 * kinds; ++i) {
    const auto& n = names[(i * 5) % kinds];
    lines << QString::fromUtf8(n.field) + QString("|http://d/%1|http://d/del/%1|1.00|14.12.2007 18:03:12").arg(i);
    keys.push_back(QString::fromUtf8(n.name).toCaseFolded().toUtf8());
  }
  const HistoryText text = text_of(lines);
  const int count = int(lines.size());
  EXPECT_EQ(ordered(text, count, HistoryOrder::name), expected_order(keys));
  // The few entries of a small history take the same order.
  const std::vector<QByteArray> first_keys(keys.begin(), keys.begin() + kinds);
  EXPECT_EQ(ordered(text_of(lines.mid(0, kinds)), kinds, HistoryOrder::name),
            expected_order(first_keys));
}

TEST(HistoryOrderTest, SizesAndDatesOrderAsNumbers) {
  const struct {
    const char* size;
    qint64 hundredths;  // -1: no number, ordered first
    const char* date;
    qint64 seconds;  // of the date within the table's years, for the order only
  } rows[] = {
      {"1.50", 150, "14.12.2007 18:03:12", 20071214180312},
      {"120.00", 12000, "03.01.2008 09:15:00", 20080103091500},
      {"0.01", 1, "25.12.2007 23:59:59", 20071225235959},
      {"2,50", 250, "2006-02-01 00:00:01", 20060201000001},
      {"1048576.99", 104857699, "14.12.2007 08:00:00", 20071214080000},
      {"n/a", -1, "never", -1},
      {"0.5", 50, "31.12.1999 23:59:59", 19991231235959},
      {"1.5", 150, "01.01.2000 00:00:00", 20000101000000},
      {"", -1, "14.12.07 18:03:13", 20071214180313},
  };
  const int kinds = int(std::size(rows));
  QStringList lines;
  std::vector<qint64> sizes, dates;
  for (int i = 0; i < 7 * kinds; ++i) {
    const auto& r = rows[(i * 4) % kinds];
    QString size = QString::fromUtf8(r.size);
    if (size.isEmpty()) size = "\"\"";
    lines << QString("name_%1.zip|http://d/%1|http://d/del/%1|%2|%3")
                 .arg(i)
                 .arg(size, QString::fromUtf8(r.date));
    sizes.push_back(r.hundredths);
    dates.push_back(r.seconds);
  }
  const HistoryText text = text_of(lines);
  const int count = int(lines.size());
  EXPECT_EQ(ordered(text, count, HistoryOrder::size), expected_order(sizes));
  EXPECT_EQ(ordered(text, count, HistoryOrder::date), expected_order(dates));
}

}  // namespace
