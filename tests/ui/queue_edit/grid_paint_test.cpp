// The queue grid's painting: the style draws each percent of a progress bar
// once, and a repaint (one or more for every file of a run) shows the kept
// drawing; rows added at the end repaint only what of them is in view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>

#include "engine/upload_queue.h"
#include "ui/grid_view.h"
#include "ui/queue_model.h"

namespace {

class CountingStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_ProgressBar) ++bars;
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  mutable int bars = 0;
};

// The regions the grid's rows area is painted in.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* viewport) { viewport->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted << static_cast<QPaintEvent*>(event)->region();
    return false;
  }
  QList<QRegion> painted;
};

QVector<QueueRow> rows(int from, int count) {
  QVector<QueueRow> out;
  for (int i = from; i < from + count; ++i)
    out << QueueRow{QString("/tmp/f%1.bin").arg(i), QString("f%1.bin").arg(i), 10, 0, {}};
  return out;
}

}  // namespace

// A folder's rows come in batches. Below the rows in view a batch repaints
// nothing of them (the scroll bar still grows); into the room under the last
// row it repaints only the new rows' part, not the rows above them.
TEST(GridPaint, RowsAddedAtTheEndRepaintOnlyWhatIsNewInView) {
  struct Case {
    const char* name;
    int rows_before, added;
    bool paints;
  } cases[] = {{"below the view", 100, 50, false}, {"into the room under the rows", 3, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadQueue queue;
    QueueModel model(&queue);
    queue.append_rows(rows(0, c.rows_before));
    GridView grid;
    grid.setModel(&model);
    grid.resize(700, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTest::qWait(50);
    PaintRecorder recorder(grid.viewport());
    const int max_before = grid.verticalScrollBar()->maximum();

    queue.append_rows(rows(c.rows_before, c.added));
    QTest::qWait(50);
    if (!c.paints) {
      EXPECT_GT(grid.verticalScrollBar()->maximum(), max_before);
    }
    QRegion painted;
    for (const QRegion& r : recorder.painted) painted += r;
    const int new_top = grid.rowViewportPosition(c.rows_before);
    EXPECT_EQ(painted.isEmpty(), !c.paints);
    // The rows that were in view before are not painted again.
    EXPECT_FALSE(painted.intersects(QRect(0, 0, grid.viewport()->width(), new_top)))
        << "rows above the new ones repainted: " << painted.boundingRect().top() << " to "
        << painted.boundingRect().bottom() << ", new rows from " << new_top;
    if (c.paints) {
      EXPECT_TRUE(painted.contains(QPoint(1, new_top + 1)));
    }
  }
}

// A run finishes rows in view while a batch of rows comes at the end: the
// view leaves the repaint of the changed rows to the pending layout, and
// that layout repaints them, not only the new rows (else they show "0 %"
// until scrolled).
TEST(GridPaint, RowsChangedWhileRowsAreAddedAreRepainted) {
  struct Case {
    const char* name;
    int rows_before, added;
  } cases[] = {{"new rows in view", 3, 2}, {"new rows below the view", 100, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadQueue queue;
    QueueModel model(&queue);
    queue.append_rows(rows(0, c.rows_before));
    GridView grid;
    grid.setModel(&model);
    grid.resize(700, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTest::qWait(50);
    PaintRecorder recorder(grid.viewport());

    queue.append_rows(rows(c.rows_before, c.added));
    queue.set_progress(1, 100);
    QTest::qWait(50);
    QRegion painted;
    for (const QRegion& r : recorder.painted) painted += r;
    const QRect changed(0, grid.rowViewportPosition(1), grid.viewport()->width(),
                        grid.rowHeight(1));
    EXPECT_TRUE(painted.contains(changed)) << painted.boundingRect().top() << " to "
                                           << painted.boundingRect().bottom();
    // Row 0 did not change.
    EXPECT_FALSE(painted.contains(QPoint(1, grid.rowViewportPosition(0) + 1)));
  }
}

TEST(GridPaint, TheStyleDrawsEachPercentOnce) {
  const QString style_before = QApplication::style()->name();
  auto* style = new CountingStyle(QStyleFactory::create("Fusion"));
  QApplication::setStyle(style);  // the application owns it from here
  QPixmapCache::clear();
  {
    UploadQueue queue;
    QueueModel model(&queue);
    for (int percent : {0, 37, 37, 100, 100}) {
      const int row = queue.append_row(QString("/tmp/f%1").arg(queue.row_count()), 10);
      queue.set_progress(row, percent);
    }
    GridView grid;
    grid.setModel(&model);
    grid.setItemDelegateForColumn(COL_STATUS, new ProgressDelegate(&grid));
    grid.resize(700, 300);

    (void)grid.grab();
    EXPECT_EQ(style->bars, 3) << "one drawing for each of 0, 37 and 100";
    (void)grid.grab();
    EXPECT_EQ(style->bars, 3) << "a repaint draws no bar anew";
    queue.set_progress(0, 38);
    (void)grid.grab();
    EXPECT_EQ(style->bars, 4) << "a new percent is drawn once";
  }
  QApplication::setStyle(style_before);
}
