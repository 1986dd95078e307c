/*
 * Checks the rules for a single history entry as text: splitting a line into fields, building a
 * line and its time stamp, and turning fields into the labelled block or the cells of a row.
 * Splitting is the common measure, since built lines and stamps are split again to see that they
 * read back. The language of the labels is state shared by the whole test program, so tests that
 * depend on it must set it first.
 */
#include <QLocale>

#include "history/history_entry.h"
#include "history_test_support.h"

namespace {

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique in its list.
struct SplitCase {
  const char* name;
  QString line;
  QStringList fields;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesTheFields) {
  EXPECT_EQ(split_history_line(GetParam().line), GetParam().fields);
  // The same question is asked of the encoded bytes and of the split text. More than six fields
  // also count as complete, because an AM/PM marker adds a seventh.
  EXPECT_EQ(has_all_fields(GetParam().line.toLocal8Bit()),
            GetParam().fields.size() >= history_field_count);
}

// A bar takes the blanks around it along and ends a field, so "a||c" has an empty field in the
// middle, while "a|b|" has just two. Runs of blanks and control characters separate without making
// empty fields. A quote counts only at the start of a field: there it protects bars and blanks up
// to the closing quote, and a doubled one stands for itself. One literal is written in two parts
// because "\x1f" would take the following c as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(
        SplitCase{"well_formed",
                  "a.zip|http://d/1|http://d/x|1.30|14.12.2007 18:03:12",
                  {"a.zip", "http://d/1", "http://d/x", "1.30", "14.12.2007", "18:03:12"}},
        SplitCase{"am_pm_marker_is_a_seventh_field",
                  "a.zip|http://d|http://x|1,30|12/14/2007 6:03:12 PM",
                  {"a.zip", "http://d", "http://x", "1,30", "12/14/2007", "6:03:12", "PM"}},
        SplitCase{"blanks_around_bar_belong_to_it", "a  |  b |c", {"a", "b", "c"}},
        SplitCase{"runs_of_blanks_and_controls_separate",
                  "a \t\x01  b\x1f"
                  "c",
                  {"a", "b", "c"}},
        SplitCase{"leading_and_trailing_blanks", "   a|b   ", {"a", "b"}},
        SplitCase{"two_bars_give_an_empty_field", "a||c", {"a", "", "c"}},
        SplitCase{"empty_field_with_blanks_between", "a| |c", {"a", "", "c"}},
        SplitCase{"trailing_bar_adds_no_field", "a|b|", {"a", "b"}},
        SplitCase{"trailing_bar_and_blank_add_no_field", "a|b| ", {"a", "b"}},
        SplitCase{"bar_alone", "|", {""}}, SplitCase{"two_bars_alone", "||", {"", ""}},
        SplitCase{"empty_line", "", {}}, SplitCase{"blank_line", "  \t ", {}},
        SplitCase{"quoted_field_keeps_blanks", "\"my file.zip\"|b", {"my file.zip", "b"}},
        SplitCase{"quoted_field_keeps_bar", "\"a|b\"|c", {"a|b", "c"}},
        SplitCase{"doubled_quote_is_one", "\"say \"\"hi\"\"\"|b", {"say \"hi\"", "b"}},
        SplitCase{"empty_quoted_field", "\"\"|b", {"", "b"}},
        SplitCase{"unclosed_quote_runs_to_the_end", "\"abc|d e", {"abc|d e"}},
        SplitCase{"text_after_closing_quote_is_a_new_field", "\"ab\"cd|e", {"ab", "cd", "e"}},
        SplitCase{"quote_inside_a_field_is_kept", "ab\"c|d", {"ab\"c", "d"}},
        SplitCase{"bars_inside_quotes_split_nothing", "\"a|b|c|d|e|f\"|g", {"a|b|c|d|e|f", "g"}},
        SplitCase{"quoted_sixth_field", "a|b|c|d|e \"f g\"", {"a", "b", "c", "d", "e", "f g"}},
        SplitCase{
            "non_ascii_fields", "é|ü|ß|€|1.1.2008 3:04", {"é", "ü", "ß", "€", "1.1.2008", "3:04"}},
        SplitCase{"empty_download_link_keeps_its_place",
                  "a.zip||http://x|0.01|1.2.2008 3:04:05",
                  {"a.zip", "", "http://x", "0.01", "1.2.2008", "3:04:05"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The field count on the bytes must agree with the split of the decoded
// line for whatever a line holds; lines built from the characters that
// matter (separators, quotes, controls, non-ASCII) at random.
TEST(HasAllFields, AgreesWithTheSplit) {
  // Bar and quote stand in it twice, so they are drawn twice as often as the others, 2 times in 11
  // each.
  const QString alphabet = QStringLiteral("a|| \"\"\t\x01é€\x7f");
  quint32 seed = 12345;
  // The unsigned product wraps at 32 bits, as intended. The low 8 bits are dropped because they
  // repeat after few steps; the lowest one merely alternates. The fixed seed makes a failing line
  // come up again in every run.
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int n = 0; n < 20000; ++n) {
    QString line;
    const int length = int(next() % 24);
    for (int i = 0; i < length; ++i) line += alphabet[int(next() % alphabet.size())];
    ASSERT_EQ(has_all_fields(line.toLocal8Bit()),
              split_history_line(line).size() >= history_field_count)
        << line.toStdString();
  }
}

TEST(HistoryFileName, DropsTheFolderAndReplacesWhatWouldSplitTheField) {
  EXPECT_EQ(history_file_name("/home/u/my holiday photos.zip"), "my_holiday_photos.zip");
  EXPECT_EQ(history_file_name("/srv/a\tb\nc|d\"e.rar"), "a_b_c_d_e.rar");
  EXPECT_EQ(history_file_name("plain.7z"), "plain.7z");
}

TEST(HistoryEntryLine, ReadsBackAsSixFields) {
  // Five arguments give six fields, because the blank inside the stamp separates date from time.
  const QString line = history_entry_line("/x/my holiday photos.zip", "http://d/1", "http://d/k",
                                          "1.30", "14.12.2007 18:03:12");
  EXPECT_EQ(line, "my_holiday_photos.zip|http://d/1|http://d/k|1.30|14.12.2007 18:03:12");
  EXPECT_EQ(split_history_line(line),
            (QStringList{"my_holiday_photos.zip", "http://d/1", "http://d/k", "1.30", "14.12.2007",
                         "18:03:12"}));
}

// Date and time fall back separately: US English keeps its own 12/14/07, and only the clock
// changes, since " PM" would add a field.
TEST(HistoryStamp, UsesTheLocaleWhenItReadsBackElseTheFallback) {
  const QDateTime when(QDate(2007, 12, 14), QTime(18, 3, 12));
  // German: short date and long time without the zone name.
  EXPECT_EQ(history_stamp(when, QLocale(QLocale::German, QLocale::Germany)), "14.12.07 18:03:12");
  // US English writes its time with " PM": the clock falls back to 24 hours.
  EXPECT_EQ(history_stamp(when, QLocale(QLocale::English, QLocale::UnitedStates)),
            "12/14/07 18:03:12");
}

TEST(HistoryStamp, EveryLocaleGivesADateFieldAndATimeField) {
  const QDateTime when(QDate(2007, 12, 14), QTime(18, 3, 12));
  for (const QLocale& locale :
       {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Hungarian),
        QLocale(QLocale::Korean), QLocale(QLocale::Chinese, QLocale::China),
        QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Finnish),
        QLocale(QLocale::Bulgarian), QLocale(QLocale::Persian)}) {
    SCOPED_TRACE(locale.name().toStdString());
    const QString stamp = history_stamp(when, locale);
    const QStringList fields = split_history_line(history_entry_line("f", "d", "x", "1", stamp));
    ASSERT_EQ(fields.size(), history_field_count) << stamp.toStdString();
    // Joining the two fields must give the stamp again, so nothing was lost or changed by the
    // split.
    EXPECT_EQ(fields[4] + u' ' + fields[5], stamp);
    // isDigit accepts the decimal digits of any script, so a locale with its own digits passes,
    // while a marker or a word in front does not.
    EXPECT_TRUE(fields[4].front().isDigit()) << stamp.toStdString();
    EXPECT_TRUE(fields[5].front().isDigit()) << stamp.toStdString();
  }
}

struct BlockCase {
  const char* name;
  bool german;
  QStringList fields;
  QStringList lines;
  bool error;
};

class EntryBlockTest : public ::testing::TestWithParam<BlockCase> {
 protected:
  // Puts English back even after a failed check; otherwise the German labels would carry over into
  // later tests that expect English ones.
  void TearDown() override { apply_english_texts(); }
};

TEST_P(EntryBlockTest, BuildsTheLabelledLines) {
  const BlockCase& c = GetParam();
  c.german ? apply_german_texts() : apply_english_texts();
  QString error;
  EXPECT_EQ(entry_block(c.fields, &error), c.lines);
  EXPECT_EQ(!error.isEmpty(), c.error) << error.toStdString();
}

// Closes a block only if no field was missing; the cases with an error expect none.
const QString hyphens(94, u'-');

// Date and time share one line, so five fields give only four lines: without the time the date is
// not shown either. An empty field is not a missing one and keeps its line, as "DownloadLink: "
// shows.
INSTANTIATE_TEST_SUITE_P(
    Blocks, EntryBlockTest,
    ::testing::Values(
        BlockCase{"english",
                  false,
                  {"a.zip", "http://d/1", "http://d/x", "1.30", "14.12.2007", "18:03:12"},
                  {"File: a.zip", "DownloadLink: http://d/1", "DeleteLink: http://d/x",
                   "File-Size: 1.30 MB", "Uploaded: 14.12.2007, 18:03:12", hyphens},
                  false},
        BlockCase{"german",
                  true,
                  {"a.zip", "http://d/1", "http://d/x", "1,30", "14.12.07", "18:03:12"},
                  {"Datei: a.zip", "DownloadLink: http://d/1", "LöschLink: http://d/x",
                   "Dateigröße: 1,30 MB", "Hochgeladen: 14.12.07, 18:03:12", hyphens},
                  false},
        BlockCase{"am_pm_marker_is_ignored",
                  false,
                  {"a", "d", "x", "1", "12/14/07", "6:03:12", "PM"},
                  {"File: a", "DownloadLink: d", "DeleteLink: x", "File-Size: 1 MB",
                   "Uploaded: 12/14/07, 6:03:12", hyphens},
                  false},
        BlockCase{"empty_download_link",
                  false,
                  {"a", "", "x", "1", "d", "t"},
                  {"File: a", "DownloadLink: ", "DeleteLink: x", "File-Size: 1 MB",
                   "Uploaded: d, t", hyphens},
                  false},
        BlockCase{"time_missing_keeps_the_lines_before",
                  false,
                  {"a", "d", "x", "1", "date"},
                  {"File: a", "DownloadLink: d", "DeleteLink: x", "File-Size: 1 MB"},
                  true},
        BlockCase{"two_fields", false, {"a", "d"}, {"File: a", "DownloadLink: d"}, true},
        BlockCase{"no_fields", false, {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each cell depends on its own field being there: the name on the first, the date on the fifth,
// the time on the sixth. The time is cut to five characters, so "18:03:12" shows as "18:03".
TEST(HistoryRowCells, ShortLinesFillOnlyTheCellsBeforeTheMissingField) {
  const HistoryRow full = history_row({"a.zip", "d", "x", "1", "14.12.2007", "18:03:12"});
  EXPECT_EQ(full.name, "a.zip");
  EXPECT_EQ(full.date, "14.12.2007");
  EXPECT_EQ(full.time, "18:03");
  EXPECT_TRUE(full.details);
  EXPECT_TRUE(full.complete);

  // A 12-hour time keeps five characters, the colon included.
  EXPECT_EQ(history_row({"a", "d", "x", "1", "12/14/2007", "6:03:12", "PM"}).time, "6:03:");

  const HistoryRow no_time = history_row({"a", "d", "x", "1", "14.12.2007"});
  EXPECT_EQ(no_time.name, "a");
  EXPECT_EQ(no_time.date, "14.12.2007");
  EXPECT_TRUE(no_time.time.isEmpty());
  EXPECT_FALSE(no_time.details);
  EXPECT_FALSE(no_time.complete);

  const HistoryRow name_only = history_row({"a", "d"});
  EXPECT_EQ(name_only.name, "a");
  EXPECT_TRUE(name_only.date.isEmpty());
  EXPECT_FALSE(name_only.complete);
}

}  // namespace
