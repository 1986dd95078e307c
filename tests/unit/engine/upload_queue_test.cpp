// The queue's rows and what it tells its observers: every edit gives the
// notifications a view needs to follow it (the rows as they were before the
// change, as they are after it), in order, and nothing for an edit that
// changes nothing.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

#include "engine/upload_queue.h"
#include "support/print_qt.h"

namespace {

// The suffix starts with a colon so it can be joined straight onto the row's name. Waiting gives
// an empty text, so a plain name in an expected list means the row waits; the ":?" after the
// switch makes a value outside the four cases show up as a mismatch instead of passing for a
// waiting row.
QString state_text(RowState state) {
  switch (state) {
    case RowState::Waiting:
      return {};
    case RowState::InWork:
      return ":work";
    case RowState::Finished:
      return ":done";
    case RowState::Refused:
      return ":refused";
  }
  return ":?";
}

// The rows as "name[:state][ percent][ eta]" each, space-separated.
QString rows_text(const UploadQueue& q) {
  // Progress 0 and an empty eta are left out, so an untouched row prints as its name alone, while
  // a finished one reads "b:done 100". Rows are joined with a comma and a space.
  QStringList out;
  for (int r = 0; r < q.row_count(); ++r) {
    const QueueRow& row = q.row(r);
    QString s = row.name + state_text(row.state);
    if (row.progress != 0) s += " " + QString::number(row.progress);
    if (!row.eta.isEmpty()) s += " " + row.eta;
    out << s;
  }
  return out.join(", ");
}

// Both ends are included, matching the first and last row numbers that the notifications carry.
// The names are read at the time of the call, so the rows must exist then.
QString names(const UploadQueue& q, int first, int last) {
  QStringList out;
  for (int r = first; r <= last; ++r) out << q.name(r);
  return out.join(' ');
}

// The order is fixed here and does not depend on how the flags were combined, so one change of
// both fields reads "progress+state" in the expected notes.
QString fields_text(RowFields f) {
  QStringList out;
  if (f & RowField::Progress) out << "progress";
  if (f & RowField::Eta) out << "eta";
  if (f & RowField::State) out << "state";
  if (f & RowField::Links) out << "links";
  return out.join('+');
}

// Every notification, with the rows it names as the queue has them then.
class Recorder : public QObject {
 public:
  // The handlers run directly inside the queue's emit, so each reads the queue in the state it has
  // at that moment; that is how the log proves which notifications come before a change and which
  // after. They hold the queue by reference, and passing this as the context ends the connections
  // with the recorder.
  explicit Recorder(UploadQueue& q) {
    // The count must still be the old one here: appending two rows to two logs "insert? 2-3 of 2".
    connect(&q, &UploadQueue::rows_about_to_be_inserted, this, [this, &q](int f, int l) {
      log << QString("insert? %1-%2 of %3").arg(f).arg(l).arg(q.row_count());
    });
    connect(&q, &UploadQueue::rows_inserted, this, [this, &q](int f, int l) {
      log << QString("inserted %1-%2 [%3]").arg(f).arg(l).arg(names(q, f, l));
    });
    // The names can only be read before the rows go, so the removal's second notification logs the
    // new count instead.
    connect(&q, &UploadQueue::rows_about_to_be_removed, this, [this, &q](int f, int l) {
      log << QString("remove? %1-%2 [%3]").arg(f).arg(l).arg(names(q, f, l));
    });
    connect(&q, &UploadQueue::rows_removed, this, [this, &q](int f, int l) {
      log << QString("removed %1-%2 of %3").arg(f).arg(l).arg(q.row_count());
    });
    // The row is looked up at its old place before the move and at its new one after it, and both
    // must give the same name. The target is the row's final index: 0>3 on a, b, c, d, e gives b,
    // c, d, a, e.
    connect(&q, &UploadQueue::row_about_to_move, this, [this, &q](int from, int to) {
      log << QString("move? %1>%2 [%3]").arg(from).arg(to).arg(q.name(from));
    });
    connect(&q, &UploadQueue::row_moved, this, [this, &q](int from, int to) {
      log << QString("moved %1>%2 [%3]").arg(from).arg(to).arg(q.name(to));
    });
    connect(&q, &UploadQueue::about_to_reset, this,
            [this, &q] { log << QString("reset? of %1").arg(q.row_count()); });
    connect(&q, &UploadQueue::reset, this,
            [this, &q] { log << QString("reset to %1").arg(q.row_count()); });
    connect(&q, &UploadQueue::row_changed, this, [this, &q](int row, RowFields f) {
      log << QString("changed %1 [%2] %3").arg(row).arg(q.name(row), fields_text(f));
    });
    // The row must already carry its new state when this arrives. A refused row counts as finished
    // too and logs "yes".
    connect(&q, &UploadQueue::finished_changed, this, [this, &q](int row) {
      log << QString("finished %1 %2").arg(row).arg(q.row(row).finished() ? "yes" : "no");
    });
  }
  QStringList log;
};

struct EditCase {
  const char* name;
  int rows;  // rows a, b, c, ... queued first
  std::function<void(UploadQueue&)> prepare;  // before the recording starts
  std::function<void(UploadQueue&)> edit;
  // Compared as a whole, so a missing, extra or reordered notification fails; an empty list means
  // the edit must be silent.
  QStringList notes;
  QString after;  // the rows after the edit (rows_text)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditCase; without it a failure would print the struct's raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

const auto none = [](UploadQueue&) {};

class QueueEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(QueueEdits, TellEachChangeInOrder) {
  const EditCase& c = GetParam();
  UploadQueue q;
  // Paths run /q/a, /q/b and so on, and the expected texts use their last part as the row's name.
  for (int i = 0; i < c.rows; ++i) q.append_row("/q/" + QString(QChar('a' + i)), 10 + i);
  c.prepare(q);
  QStringList before_paths;
  for (int r = 0; r < q.row_count(); ++r) before_paths << q.path(r);
  // Connected only after prepare, so the notifications of the preparation stay out of the log.
  Recorder recorder(q);
  c.edit(q);
  EXPECT_EQ(recorder.log, c.notes);
  EXPECT_EQ(rows_text(q), c.after);
  // The path index follows every edit: the rows left are found, the rows
  // gone are not.
  QStringList left;
  for (int r = 0; r < q.row_count(); ++r) {
    left << q.path(r);
    EXPECT_EQ(q.find_path(q.path(r)), r) << q.path(r);
  }
  for (const QString& p : before_paths) {
    if (!left.contains(p)) {
      EXPECT_FALSE(q.contains_path(p)) << p;
    }
  }
}

// Stretches are removed from the last up so that the numbers of those still to go stay valid: rows
// 0, 1, 3, 5 of six leave 5, then 4, then 2 rows, and the 9 is ignored. The lambda at the end
// turns each case's name into the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Table, QueueEdits,
    ::testing::Values(
        EditCase{"AppendRows", 2, none,
                 [](UploadQueue& q) {
                   q.append_rows({QueueRow{"/q/x", "x", 1, 0, {}}, QueueRow{"/q/y", "y", 2, 0, {}}});
                 },
                 {"insert? 2-3 of 2", "inserted 2-3 [x y]"}, "a, b, x, y"},
        EditCase{"AppendNothing", 2, none, [](UploadQueue& q) { q.append_rows({}); }, {}, "a, b"},
        EditCase{"RemoveOneRow", 4, none, [](UploadQueue& q) { q.remove_row(1); },
                 {"remove? 1-1 [b]", "removed 1-1 of 3"}, "a, c, d"},
        EditCase{"RemoveARowThatIsNot", 2, none, [](UploadQueue& q) { q.remove_row(2); }, {},
                 "a, b"},
        EditCase{"RemoveStretchesFromTheLastUp", 6, none,
                 [](UploadQueue& q) { q.remove_rows({0, 1, 3, 5, 9}); },
                 {"remove? 5-5 [f]", "removed 5-5 of 5", "remove? 3-3 [d]", "removed 3-3 of 4",
                  "remove? 0-1 [a b]", "removed 0-1 of 2"},
                 "c, e"},
        EditCase{"RemoveEveryRowIsOneReset", 3, none,
                 [](UploadQueue& q) { q.remove_rows({0, 1, 2}); }, {"reset? of 3", "reset to 0"},
                 ""},
        EditCase{"ClearEmptyQueue", 0, none, [](UploadQueue& q) { q.clear(); }, {}, ""},
        EditCase{"Clear", 2, none, [](UploadQueue& q) { q.clear(); },
                 {"reset? of 2", "reset to 0"}, ""},
        EditCase{"MoveDown", 5, none, [](UploadQueue& q) { q.move_row(0, 3); },
                 {"move? 0>3 [a]", "moved 0>3 [a]"}, "b, c, d, a, e"},
        EditCase{"MoveUp", 5, none, [](UploadQueue& q) { q.move_row(3, 1); },
                 {"move? 3>1 [d]", "moved 3>1 [d]"}, "a, d, b, c, e"},
        EditCase{"MoveInPlaceOrOutside", 3, none,
                 [](UploadQueue& q) {
                   q.move_row(1, 1);
                   // With three rows the last index is 2, so 3 is outside and is not taken as "to
                   // the end".
                   q.move_row(1, 3);
                   q.move_row(-1, 0);
                 },
                 {}, "a, b, c"},
        EditCase{"Progress", 3, none, [](UploadQueue& q) { q.set_progress(1, 40); },
                 {"changed 1 [b] progress"}, "a, b 40, c"},
        EditCase{"SameProgressSaysNothing", 3,
                 [](UploadQueue& q) { q.set_progress(1, 40); },
                 [](UploadQueue& q) { q.set_progress(1, 40); }, {}, "a, b 40, c"},
        EditCase{"ProgressOutsideIsBounded", 2, none,
                 [](UploadQueue& q) {
                   // Bounded to 0, which the row already has, so nothing is told; the 250 below
                   // becomes 100 and finishes its row.
                   q.set_progress(0, -5);
                   q.set_progress(1, 250);
                 },
                 {"changed 1 [b] progress+state", "finished 1 yes"}, "a, b:done 100"},
        EditCase{"InWorkThenFinished", 3, none,
                 [](UploadQueue& q) {
                   q.set_in_work(1, true);
                   q.set_in_work(1, true);
                   q.set_progress(1, 99);
                   q.set_links(1, "http://d/1", "http://x/1");
                   // Reaching 100 changes progress and state in a single notification, and
                   // finished_changed follows it.
                   q.set_progress(1, 100);
                 },
                 {"changed 1 [b] state", "changed 1 [b] progress", "changed 1 [b] links",
                  "changed 1 [b] progress+state", "finished 1 yes"},
                 "a, b:done 100, c"},
        EditCase{"InWorkLetGo", 2, [](UploadQueue& q) { q.set_in_work(0, true); },
                 [](UploadQueue& q) { q.set_in_work(0, false); }, {"changed 0 [a] state"},
                 "a, b"},
        EditCase{"AFinishedRowStaysFinished", 2, [](UploadQueue& q) { q.set_progress(0, 100); },
                 [](UploadQueue& q) {
                   q.set_in_work(0, true);
                   // Letting go of a finished row must not put it back to waiting.
                   q.set_in_work(0, false);
                   q.set_progress(0, 100);
                 },
                 {}, "a:done 100, b"},
        EditCase{"Refused", 2, [](UploadQueue& q) { q.set_in_work(1, true); },
                 [](UploadQueue& q) {
                   // Refusing sets the progress to 100 as well, and the second call finds nothing
                   // left to change.
                   q.set_refused(1);
                   q.set_refused(1);
                 },
                 {"changed 1 [b] progress+state", "finished 1 yes"}, "a, b:refused 100"},
        EditCase{"FinishedThenRefused", 1, [](UploadQueue& q) { q.set_progress(0, 100); },
                 [](UploadQueue& q) {
                   // The row was at 100 and finished already, so only the state is told and
                   // finished_changed stays silent. The progress call after it must not turn the
                   // refused row into a done one.
                   q.set_refused(0);
                   q.set_progress(0, 100);
                 },
                 {"changed 0 [a] state"}, "a:refused 100"},
        EditCase{"UnfinishedAgainWaits", 2, [](UploadQueue& q) { q.set_refused(0); },
                 [](UploadQueue& q) { q.set_progress(0, 0); },
                 {"changed 0 [a] progress+state", "finished 0 no"}, "a, b"},
        EditCase{"Eta", 2, [](UploadQueue& q) { q.set_eta(1, "00:00:09"); },
                 [](UploadQueue& q) {
                   q.set_eta(1, "00:00:09");
                   q.set_eta(0, "00:01:00");
                 },
                 {"changed 0 [a] eta"}, "a 00:01:00, b 00:00:09"},
        EditCase{"RowsThatAreNotSayNothing", 2, none,
                 [](UploadQueue& q) {
                   q.set_progress(2, 50);
                   q.set_eta(-1, "x");
                   q.set_in_work(5, true);
                   q.set_refused(2);
                   q.set_links(-1, "a", "b");
                 },
                 {}, "a, b"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Rows scattered over a long queue go in one reset (not one removal per row),
// and every row that stays keeps its order and its path in the index.
TEST(QueueEdits, ScatteredRowsGoInOneReset) {
  UploadQueue q;
  QVector<QueueRow> rows;
  for (int i = 0; i < 1000; ++i) rows << QueueRow{QString("/q/%1").arg(i), QString::number(i), 1, 0, {}};
  q.append_rows(rows);
  QList<int> every_third;
  for (int r = 0; r < 1000; r += 3) every_third << r;
  // No two of these rows are adjacent, so each is a stretch of its own. There must be more of them
  // than the limit, or the queue would remove them stretch by stretch and the log would differ.
  ASSERT_GT(size_t(every_third.size()), UploadQueue::kMostStretches);
  Recorder recorder(q);
  q.remove_rows(every_third);
  // Rows 0, 3, ..., 999 are 334 rows, which leaves 666.
  EXPECT_EQ(recorder.log, QStringList({"reset? of 1000", "reset to 666"}));
  ASSERT_EQ(q.row_count(), 666);
  for (int r = 0; r < q.row_count(); ++r) {
    // Each pair of kept rows comes from one group of three whose first row went: r = 3 gives 3 / 2
    // * 3 + 1 + 1 = 5, and the last, r = 665, gives 998.
    const int was = r / 2 * 3 + 1 + r % 2;  // 1, 2, 4, 5, 7, ...
    ASSERT_EQ(q.name(r), QString::number(was)) << r;
    ASSERT_EQ(q.find_path(q.path(r)), r);
  }
  for (int r : every_third) EXPECT_FALSE(q.contains_path(QString("/q/%1").arg(r))) << r;
}

}  // namespace
