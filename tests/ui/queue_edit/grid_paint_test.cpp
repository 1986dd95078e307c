// The queue grid's progress bars: the style draws each percent once, and a
// repaint (one or more for every file of a run) shows the kept drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyleFactory>

#include "engine/upload_queue.h"
#include "ui/grid_view.h"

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

}  // namespace

TEST(GridPaint, TheStyleDrawsEachPercentOnce) {
  const QString style_before = QApplication::style()->name();
  auto* style = new CountingStyle(QStyleFactory::create("Fusion"));
  QApplication::setStyle(style);  // the application owns it from here
  QPixmapCache::clear();
  {
    UploadQueue queue;
    for (int percent : {0, 37, 37, 100, 100}) {
      const int row = queue.append_row(QString("/tmp/f%1").arg(queue.row_count()), 10);
      queue.set_progress(row, percent);
    }
    GridView grid;
    grid.setModel(&queue);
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
