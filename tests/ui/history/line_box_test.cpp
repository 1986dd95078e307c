/*
 * Drives a shown LineBox with synthetic key and mouse events and reads back its lines, selection
 * and scroll bars. The fixture builds a new box for each test, and its helpers send events
 * synchronously, so an expectation can follow the event directly. Mouse positions are computed
 * from the box's font metrics, so they hold only while the view is scrolled to the top left.
 */
#include "ui/line_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

class LineBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.resize(300, 200);
    box.show();
    QApplication::processEvents();
  }
  void key(QKeySequence::StandardKey which) {
    const QKeySequence sequence(which);
    // Only the first key combination of the platform's binding is sent, as a press without a
    // release.
    QKeyEvent press(QEvent::KeyPress, sequence[0].key(), sequence[0].keyboardModifiers());
    QApplication::sendEvent(&box, &press);
  }
  // The point over column `column` of line `line` (of the lines in view).
  QPoint at(int line, int column) {
    const QFontMetrics metrics = box.fontMetrics();
    const QString& text = box.lines()[line];
    const int x = metrics.horizontalAdvance(text.left(column));
    // The 4 is the margin before the text; the extra pixel puts the point just past the column's
    // left edge, and half the height puts it inside the line.
    return {4 + x + 1, 4 + line * metrics.lineSpacing() + metrics.height() / 2};
  }
  void mouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, box.viewport()->mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(box.viewport(), &event);
  }

  LineBox box;
};

TEST_F(LineBoxTest, KeepsTheLinesExactly) {
  // Qt's rich text documents turn U+00A0 into a blank and U+2028 into a line break in their plain
  // text; here both must survive, as must an empty line.
  const QStringList odd = {"a\u00a0b", "http://d/x\u2028y", "", "\t tab"};
  box.set_lines(odd);
  EXPECT_EQ(box.lines(), odd);
  box.append_lines({"more"});
  EXPECT_EQ(box.lines(), odd + QStringList{"more"});
  EXPECT_EQ(box.text(), (odd + QStringList{"more"}).join('\n'));
  box.clear();
  EXPECT_TRUE(box.lines().isEmpty());
  EXPECT_EQ(box.text(), QString());
}

TEST_F(LineBoxTest, MouseSelectionAndSelectAllCopy) {
  box.set_lines({"first line", "second line", "third"});
  mouse(QEvent::MouseButtonPress, at(0, 6), Qt::LeftButton);
  mouse(QEvent::MouseMove, at(1, 6), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at(1, 6), Qt::NoButton);
  EXPECT_EQ(box.selected_text(), "line\nsecond");
  // Without this, a Copy that did nothing could pass on text left on the clipboard earlier.
  QGuiApplication::clipboard()->setText("stale");
  key(QKeySequence::Copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "line\nsecond");

  // Backwards within one line.
  mouse(QEvent::MouseButtonPress, at(2, 4), Qt::LeftButton);
  mouse(QEvent::MouseMove, at(2, 1), Qt::LeftButton);
  // Columns 1 up to, but not including, 4 of "third".
  EXPECT_EQ(box.selected_text(), "hir");

  key(QKeySequence::SelectAll);
  key(QKeySequence::Copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "first line\nsecond line\nthird");

  // New lines drop the selection.
  box.set_lines({"x"});
  EXPECT_EQ(box.selected_text(), QString());
}

TEST_F(LineBoxTest, ScrollsOverManyLinesAndWidensForLongOnes) {
  QStringList many;
  for (int i = 0; i < 200000; ++i) many << QString::number(i);
  box.set_lines(many);
  QScrollBar* vertical = box.verticalScrollBar();
  EXPECT_EQ(vertical->value(), 0);
  const int in_view = vertical->pageStep();
  ASSERT_GT(in_view, 0);
  // The value is the first line in view: with 10 lines in view, the maximum is 199990.
  EXPECT_EQ(vertical->maximum(), 200000 - in_view);
  box.scroll_to_end();
  EXPECT_EQ(vertical->value(), vertical->maximum());
  box.append_lines({"one more"});
  EXPECT_EQ(vertical->maximum(), 200001 - in_view);
  // The box is scrolled to its end here, so the shorter content must bring the value back to 0.
  box.set_lines({"short"});
  EXPECT_EQ(vertical->value(), 0);
  EXPECT_EQ(vertical->maximum(), 0);

  // A line wider than the box gets a horizontal range once it is drawn.
  box.set_lines({QString(400, u'w')});
  EXPECT_FALSE(box.grab().isNull());
  EXPECT_GT(box.horizontalScrollBar()->maximum(), 0);
}

}  // namespace
