// The grid's model over the queue: a view that knows only what the model
// tells it (insertions, removals, moves, resets, changed cells) shows the
// same cells as a model made afresh over the queue, after any mix of edits;
// and the model's notifications keep Qt's rules for item models.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QLoggingCategory>
#include <QStringList>
#include <QVector>

#include "engine/upload_queue.h"
#include "support/print_qt.h"
#include "text/language.h"
#include "ui/queue_model.h"

namespace {

constexpr int kRoles[] = {Qt::DisplayRole, Qt::AccessibleTextRole, Qt::TextAlignmentRole,
                          QueueModel::kRefusedRole};

QStringList row_cells(const QAbstractItemModel& m, int row) {
  QStringList cells;
  for (int col = 0; col < m.columnCount(); ++col) {
    QStringList roles;
    for (const int role : kRoles) roles << m.index(row, col).data(role).toString();
    cells << roles.join('|');
  }
  return cells;
}

QStringList headers(const QAbstractItemModel& m) {
  QStringList out;
  for (int col = 0; col < m.columnCount(); ++col)
    out << m.headerData(col, Qt::Horizontal).toString();
  return out;
}

// What a view keeps of the model: the cells it read, read again only when
// the model says they changed.
class Follower : public QObject {
 public:
  explicit Follower(const QAbstractItemModel& m) : m_(m) {
    reread();
    connect(&m, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
              for (int r = first; r <= last; ++r) rows.insert(r, row_cells(m_, r));
            });
    connect(&m, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
              rows.remove(first, last - first + 1);
            });
    connect(&m, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int dest) {
              // Rows start..end went before the old row `dest`.
              const QVector<QStringList> moved = rows.mid(start, end - start + 1);
              rows.remove(start, end - start + 1);
              const int at = dest > end ? dest - int(moved.size()) : dest;
              for (int i = 0; i < moved.size(); ++i) rows.insert(at + i, moved[i]);
            });
    connect(&m, &QAbstractItemModel::modelReset, this, [this] { reread(); });
    connect(&m, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
              for (int r = from.row(); r <= to.row(); ++r) {
                const QStringList fresh = row_cells(m_, r);
                for (int c = from.column(); c <= to.column(); ++c) rows[r][c] = fresh[c];
              }
            });
    connect(&m, &QAbstractItemModel::headerDataChanged, this,
            [this] { header_texts = headers(m_); });
  }
  void reread() {
    rows.clear();
    for (int r = 0; r < m_.rowCount(); ++r) rows << row_cells(m_, r);
    header_texts = headers(m_);
  }
  QVector<QStringList> rows;
  QStringList header_texts;

 private:
  const QAbstractItemModel& m_;
};

// The item-model tester's complaints (it says "FAIL!" on the warning channel).
// One check of it expects the first column of the row after a removal to
// keep its data; that column here is the running number, which follows the
// removal by design (the view is told with a change of those cells).
QStringList tester_complaints;
void note_complaint(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
  if (type == QtDebugMsg || !QByteArray(ctx.category).startsWith("qt.modeltest")) return;
  if (text.contains("model->index(start, 0, c.parent)") && text.contains("(c.next)")) return;
  tester_complaints << text;
}

QVector<QueueRow> rows_named(const QString& prefix, int count, qint64 size) {
  QVector<QueueRow> out;
  for (int i = 0; i < count; ++i) {
    const QString name = QString("%1%2.bin").arg(prefix).arg(i);
    out << QueueRow{"/data/" + name, name, size * (i + 1), 0, {}};
  }
  return out;
}

TEST(QueueModel, AViewFollowingItShowsWhatAFreshModelShows) {
  apply_english_texts();
  tester_complaints.clear();
  const QtMessageHandler before = qInstallMessageHandler(note_complaint);
  UploadQueue queue;
  queue.append_rows(rows_named("old", 4, 3000));
  QueueModel model(&queue);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  Follower view(model);

  // A mixed run of edits, each checked against a fresh model as it goes.
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"a folder's rows", [&] { queue.append_rows(rows_named("f", 150, 700)); }},
      {"one row", [&] { queue.append_row("/data/one.txt", 1363149); }},
      {"in work", [&] { queue.set_in_work(2, true); }},
      {"progress and time", [&] {
         queue.set_progress(2, 37);
         queue.set_eta(2, "00:00:42");
       }},
      {"finished", [&] {
         queue.set_links(2, "http://d/2", "http://x/2");
         queue.set_progress(2, 100);
       }},
      {"refused", [&] { queue.set_refused(5); }},
      {"moved down", [&] { queue.move_row(0, 4); }},
      {"moved up", [&] { queue.move_row(9, 1); }},
      {"first row removed", [&] { queue.remove_row(0); }},
      {"stretches removed", [&] { queue.remove_rows({1, 2, 3, 10, 40, 41, 42}); }},
      {"scattered rows removed", [&] {
         QList<int> every_other;
         for (int r = 0; r < queue.row_count(); r += 2) every_other << r;
         queue.remove_rows(every_other);
       }},
      {"captions", [&] {
         model.set_header(COL_FILENAME, "Dateiname");
         model.set_header(COL_STATUS, "Status");
       }},
      {"waiting again", [&] { queue.set_progress(queue.row_count() - 1, 0); }},
      {"more rows", [&] { queue.append_rows(rows_named("g", 3, 10)); }},
      {"last row removed", [&] { queue.remove_row(queue.row_count() - 1); }},
      {"cleared", [&] { queue.clear(); }},
      {"after the clear", [&] { queue.append_rows(rows_named("h", 2, 1)); }},
  };
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    edit();
    QueueModel fresh(&queue);
    fresh.set_header(COL_FILENAME, model.header(COL_FILENAME));
    fresh.set_header(COL_STATUS, model.header(COL_STATUS));
    ASSERT_EQ(view.rows.size(), fresh.rowCount());
    for (int r = 0; r < fresh.rowCount(); ++r) ASSERT_EQ(view.rows[r], row_cells(fresh, r)) << r;
    EXPECT_EQ(view.header_texts, headers(fresh));
  }
  qInstallMessageHandler(before);
  EXPECT_EQ(tester_complaints, QStringList());
}

// What each column shows of a row, and the Status cell's refusal.
TEST(QueueModel, CellsOfARow) {
  apply_english_texts();
  QLocale::setDefault(QLocale(QLocale::English));
  UploadQueue queue;
  QueueModel model(&queue);
  queue.append_row("/data/photo album.jpg", 1363149);  // 1331.2001953125 KB
  queue.set_progress(0, 42);
  queue.set_eta(0, "00:01:05");
  EXPECT_EQ(model.cell(0, COL_NR), "1");
  EXPECT_EQ(model.cell(0, COL_FILENAME), "photo album.jpg");
  EXPECT_EQ(model.cell(0, COL_STATUS), "42");
  EXPECT_EQ(model.cell(0, COL_ETA), "00:01:05");
  EXPECT_EQ(model.cell(0, COL_IMAGE), "");
  EXPECT_EQ(model.cell(0, COL_PATH), "/data/photo album.jpg");
  EXPECT_EQ(model.cell(0, COL_SIZE_KB), "1331.200195312500000000");
  EXPECT_EQ(model.cell(0, COL_SIZE), "1.3 MB");
  EXPECT_EQ(model.cell(1, COL_NR), "");
  const QModelIndex status = model.index(0, COL_STATUS);
  EXPECT_EQ(status.data(Qt::AccessibleTextRole).toString(), "42 %");
  EXPECT_FALSE(status.data(QueueModel::kRefusedRole).toBool());
  queue.set_refused(0);
  EXPECT_EQ(status.data().toInt(), 100);
  EXPECT_TRUE(status.data(QueueModel::kRefusedRole).toBool());
  EXPECT_EQ(status.data(Qt::AccessibleTextRole).toString(), msg(Msg::RowServiceRefused));
}

}  // namespace
