#include "history/history_model.h"
#include "history_test_support.h"

namespace {

TEST(HistoryModelTest, ShowsRowsNumbersAndCaptions) {
  apply_english_texts();
  HistoryModel model;
  model.set_rows({history_row({"a.zip", "d", "x", "1", "14.12.2007", "18:03:12"}),
                  history_row({"b.zip", "d", "x", "1", "15.12.2007"})});
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(1, HistoryModel::col_number), Qt::DisplayRole).toInt(), 2);
  EXPECT_EQ(model.data(model.index(0, HistoryModel::col_filename), Qt::DisplayRole), "a.zip");
  EXPECT_EQ(model.data(model.index(0, HistoryModel::col_time), Qt::DisplayRole), "18:03");
  EXPECT_EQ(model.data(model.index(0, HistoryModel::col_details), Qt::DisplayRole), "Details!");
  // The short row has no Details link.
  EXPECT_FALSE(model.data(model.index(1, HistoryModel::col_details), Qt::DisplayRole).isValid());

  EXPECT_EQ(model.headerData(HistoryModel::col_date, Qt::Horizontal, Qt::DisplayRole), "Date");
  EXPECT_EQ(model.headerData(HistoryModel::col_time, Qt::Horizontal, Qt::UserRole), "time_column");
  apply_german_texts();
  EXPECT_EQ(model.headerData(HistoryModel::col_date, Qt::Horizontal, Qt::DisplayRole), "Datum");
  apply_english_texts();

  model.remove_row(0);
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0, HistoryModel::col_filename), Qt::DisplayRole), "b.zip");
  EXPECT_EQ(model.data(model.index(0, HistoryModel::col_number), Qt::DisplayRole).toInt(), 1);
}

}  // namespace
