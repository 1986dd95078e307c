/*
 * Checks what the history grid shows for given file bytes. Text goes in through set_text or
 * append_lines and is read back through the model's data, headers and rows. The append test uses a
 * second model, loaded in one go, as its yardstick, so it needs no hand-written rows.
 */
#include "history/history_model.h"
#include "history_test_support.h"

namespace {

const QByteArray whole_line = "a.zip|d|x|1|14.12.2007 18:03:12\r\n";
// Has as many bars as the whole line; the absent time alone makes it short.
const QByteArray short_line = "b.zip|d|x|1|15.12.2007\r\n";

TEST(HistoryModelTest, ShowsRowsNumbersAndCaptions) {
  apply_english_texts();
  HistoryModel model;
  model.set_text(HistoryText(whole_line + short_line));
  ASSERT_EQ(model.rowCount(), 2);
  // Rows count from 0 but the shown number from 1, so row 1 reads 2.
  EXPECT_EQ(model.data(model.index(1, HistoryModel::col_number), Qt::DisplayRole).toInt(), 2);
  EXPECT_EQ(model.data(model.index(0, HistoryModel::col_filename), Qt::DisplayRole), "a.zip");
  EXPECT_EQ(model.data(model.index(0, HistoryModel::col_time), Qt::DisplayRole), "18:03");
  EXPECT_EQ(model.data(model.index(0, HistoryModel::col_details), Qt::DisplayRole), "Details!");
  // The short row has no Details link.
  EXPECT_FALSE(model.data(model.index(1, HistoryModel::col_details), Qt::DisplayRole).isValid());
  EXPECT_EQ(model.data(model.index(1, HistoryModel::col_date), Qt::DisplayRole), "15.12.2007");

  EXPECT_EQ(model.headerData(HistoryModel::col_date, Qt::Horizontal, Qt::DisplayRole), "Date");
  EXPECT_EQ(model.headerData(HistoryModel::col_time, Qt::Horizontal, Qt::UserRole), "time_column");
  // The model is not told of the switch, so headerData must look captions up at each call.
  apply_german_texts();
  EXPECT_EQ(model.headerData(HistoryModel::col_date, Qt::Horizontal, Qt::DisplayRole), "Datum");
  // The texts outlive this test; German left in place would reach later tests in the same process.
  apply_english_texts();
}

// Rows added for appended lines are those a fresh load of the longer text
// shows; a text the rows do not show whole takes no lines.
TEST(HistoryModelTest, AppendedLinesGiveTheRowsOfAFreshLoad) {
  const struct {
    const char* name;
    QByteArray before, added;
    bool taken;
  } cases[] = {
      {"two_whole_lines", whole_line, whole_line + whole_line, true},
      {"a_short_line_ends_the_rows", whole_line, short_line + whole_line, true},
      {"to_an_empty_text", "", whole_line, true},
      {"cr_then_lf_is_one_line_end", "a.zip|d|x|1|14.12.2007 18:03:12\r", "\n" + whole_line, true},
      {"after_a_short_row", short_line, whole_line, false},
      {"after_an_unended_line", whole_line.chopped(2), whole_line, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryModel model;
    model.set_text(HistoryText(c.before));
    EXPECT_EQ(model.append_lines(c.added), c.taken);
    HistoryModel fresh;
    // After a refused append the yardstick is the old text alone, which proves the refusal left
    // the rows unchanged.
    fresh.set_text(HistoryText(c.taken ? c.before + c.added : c.before));
    // Stops here on a mismatch, since the loop would otherwise ask for rows the model lacks.
    ASSERT_EQ(model.rowCount(), fresh.rowCount());
    for (int r = 0; r < fresh.rowCount(); ++r) {
      EXPECT_EQ(model.row_at(r).name, fresh.row_at(r).name);
      EXPECT_EQ(model.row_at(r).complete, fresh.row_at(r).complete);
    }
    EXPECT_EQ(model.shows_whole_text(), fresh.shows_whole_text());
  }
}

}  // namespace
