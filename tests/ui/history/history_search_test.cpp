// The History page's search and column orders: which entries are shown, in
// what order, and that the grid's commands work on the entries shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "history/history_actions.h"
#include "history/history_file.h"
#include "history/history_model.h"
#include "history/history_view.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/history_folder.h"
#include "ui/history_page.h"
#include "ui/line_box.h"

namespace {

// Names with German letters, blanks (stored as "_" or kept in quotes),
// links of two hosts, dates of three years, sizes with either separator.
const QStringList kEntries = {
    "Grüße_aus_München.jpg|http://d/a1|http://d/del/a1|1.50|14.12.2007 18:03:12",
    "my_holiday_photos.zip|http://d/b2|http://d/del/b2|120.00|03.01.2008 09:15:00",
    "ÄRGER.txt|http://d/c3|http://d/del/c3|0.01|25.12.2007 23:59:59",
    "report_2007_final.pdf|http://mirror/x9|http://mirror/del/x9|7.25|01.02.2006 00:00:01",
    "\"quoted name.doc\"|http://d/q5|http://d/del/q5|2,50|14.12.2007 08:00:00",
};

class HistorySearchTest : public HistoryDirTest {
 protected:
  void SetUp() override {
    HistoryDirTest::SetUp();
    if (HasFatalFailure()) return;
    put_file(path, text_file_bytes(kEntries));
    page = std::make_unique<HistoryPage>(settings);
    page->resize(700, 500);
    page->load_history();
  }
  void TearDown() override {
    page.reset();
    HistoryDirTest::TearDown();
  }
  HistoryModel* model() { return page->model(); }
  // The lines shown, in the grid's order, once the view is complete.
  QList<int> shown() {
    EXPECT_TRUE(model()->wait_until_done(30000));
    QList<int> lines;
    for (int r = 0; r < model()->rowCount(); ++r) lines << model()->line_of(r);
    return lines;
  }
  void select_rows(std::initializer_list<int> rows) {
    QTableView* grid = page->grid();
    grid->clearSelection();
    for (int r : rows)
      grid->selectionModel()->select(model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QAction* action(const char* name) { return page->findChild<QAction*>(name); }

  Settings settings;
  std::unique_ptr<HistoryPage> page;
};

TEST_F(HistorySearchTest, EveryWordMustOccurInANameLinkOrDate) {
  const struct {
    const char* search;
    QList<int> lines;
  } cases[] = {
      {"", {0, 1, 2, 3, 4}},
      {"münchen", {0}},
      {"MÜNCHEN", {0}},
      {"ärger", {2}},
      {"holiday photos", {1}},      // a blank in a name is stored as "_"
      {"  B2  ", {1}},              // blanks around words do not count
      {"holiday 2007", {}},         // both words, in one entry
      {"2007", {0, 2, 3, 4}},       // a date, or a name
      {"del/c3", {2}},              // the delete link
      {"mirror", {3}},              // a link's host
      {"14.12.2007", {0, 4}},       // the date as written
      {"18:03", {0}},               // the time
      {"1.50", {}},                 // the size is not searched
      {"quoted name", {4}},         // a quoted name keeps its blank
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    page->search_field()->setText(QString::fromUtf8(c.search));
    EXPECT_EQ(shown(), c.lines);
    EXPECT_EQ(page->shown_count_label()->text(),
              QString("%1 of 5 entries").arg(c.lines.size()));
    // The grid's cells are those of the entries shown.
    if (!c.lines.isEmpty()) {
      EXPECT_EQ(model()->data(model()->index(0, HistoryModel::col_number), Qt::DisplayRole),
                c.lines[0] + 1);
    }
  }
  // Typed a key at a time, each key a new search before the last one ended.
  const QString typed = QString::fromUtf8("münchen");
  for (qsizetype n = 1; n <= typed.size(); ++n) page->search_field()->setText(typed.left(n));
  EXPECT_EQ(shown(), QList<int>{0});
  // Esc in the field clears the search.
  page->search_field()->setText("ärger");
  EXPECT_EQ(shown(), QList<int>{2});
  QTest::keyClick(page->search_field(), Qt::Key_Escape);
  EXPECT_EQ(page->search_field()->text(), "");
  EXPECT_EQ(shown(), QList<int>({0, 1, 2, 3, 4}));
}

TEST_F(HistorySearchTest, EachColumnOrdersBothWays) {
  const struct {
    int column;
    QList<int> ascending;
  } cases[] = {
      {HistoryModel::col_number, {0, 1, 2, 3, 4}},
      // Names without regard to letter case.
      {HistoryModel::col_filename, {0, 1, 4, 3, 2}},
      // Dates as dates (as text 03.01.2008 would come before 14.12.2007).
      {HistoryModel::col_date, {3, 4, 0, 2, 1}},
      {HistoryModel::col_time, {3, 4, 0, 2, 1}},
      // Sizes as numbers, "2,50" too.
      {HistoryModel::col_size, {2, 0, 4, 3, 1}},
  };
  const QByteArray file = file_bytes(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    model()->sort(c.column, Qt::AscendingOrder);
    EXPECT_EQ(shown(), c.ascending);
    model()->sort(c.column, Qt::DescendingOrder);
    QList<int> descending(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(shown(), descending);
  }
  // With a search, the entries found in the order chosen.
  page->search_field()->setText("2007");
  model()->sort(HistoryModel::col_size, Qt::DescendingOrder);
  EXPECT_EQ(shown(), QList<int>({3, 4, 0, 2}));
  // No order or search touches the file.
  EXPECT_EQ(file_bytes(path), file);
}

// A click on a header orders by it, a second click the other way; Details
// does not order.
TEST_F(HistorySearchTest, HeaderClicksOrderTheGrid) {
  page->show();
  QHeaderView* header = page->grid()->horizontalHeader();
  const auto click = [&](int column) {
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  click(HistoryModel::col_size);
  EXPECT_EQ(shown(), QList<int>({2, 0, 4, 3, 1}));
  click(HistoryModel::col_size);
  EXPECT_EQ(shown(), QList<int>({1, 3, 4, 0, 2}));
  click(HistoryModel::col_details);
  EXPECT_EQ(shown(), QList<int>({1, 3, 4, 0, 2}));
  EXPECT_EQ(header->sortIndicatorSection(), int(HistoryModel::col_size));
}

// Read Selected, Delete Selected and the Details click take the entries the
// selected rows show, not the file's lines at those row numbers.
TEST_F(HistorySearchTest, CommandsWorkOnTheEntriesShownAndSelected) {
  page->search_field()->setText("2007");
  model()->sort(HistoryModel::col_size, Qt::DescendingOrder);
  ASSERT_EQ(shown(), QList<int>({3, 4, 0, 2}));
  select_rows({0, 2});  // lines 3 and 0
  action("read_selected_action")->trigger();
  const QStringList box = page->links_box()->lines();
  ASSERT_EQ(box.size(), 12);
  EXPECT_EQ(box[0], "File: report_2007_final.pdf");
  EXPECT_EQ(box[6], "File: Grüße_aus_München.jpg");

  // Read All reads the entries shown, as shown.
  action("read_all_action")->trigger();
  ASSERT_EQ(page->links_box()->lines().size(), 24);
  EXPECT_EQ(page->links_box()->lines()[18], "File: ÄRGER.txt");

  page->links_box()->clear();
  select_rows({1});  // line 4
  page->grid()->setCurrentIndex(model()->index(1, 0));
  select_rows({1});
  page->details_click(HistoryModel::col_details);
  EXPECT_EQ(page->links_box()->lines().value(0), "File: quoted name.doc");

  select_rows({0, 2});
  action("delete_entries_action")->trigger();
  EXPECT_EQ(file_bytes(path), text_file_bytes({kEntries[1], kEntries[2], kEntries[4]}));
  // The search and the order stay, over what is left.
  EXPECT_EQ(shown(), QList<int>({2, 1}));  // lines of the new file: 4 then 2
  EXPECT_EQ(page->shown_count_label()->text(), "2 of 3 entries");
  // And the deletion is undone as always.
  action("undo_deletion_action")->trigger();
  EXPECT_EQ(file_bytes(path), text_file_bytes(kEntries));
  EXPECT_EQ(shown(), QList<int>({3, 4, 0, 2}));
}

// The search field and the count have their names and texts in both languages.
TEST_F(HistorySearchTest, SearchControlsInBothLanguages) {
  EXPECT_EQ(page->search_field()->objectName(), "history_search");
  EXPECT_EQ(page->search_field()->accessibleName(), "Search");
  auto* label = page->findChild<QLabel*>("history_search_label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->buddy(), page->search_field());
  EXPECT_EQ(label->text(), "&Search:");
  apply_german_texts();
  page->apply_captions();
  EXPECT_EQ(label->text(), "&Suchen:");
  EXPECT_EQ(page->shown_count_label()->text(), "5 von 5 Einträgen");
  EXPECT_EQ(model()->headerData(HistoryModel::col_size, Qt::Horizontal, Qt::DisplayRole), "Größe");
}

}  // namespace
