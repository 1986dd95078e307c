// A table view that shows a caption over itself while it has no rows, the way
// the queue and the history show their hint texts. Its rows can be made
// draggable: a row pressed and dragged with the left button is reported with
// the row it was let go over; the owner decides whether it moves.
#pragma once

#include <QList>
#include <QStyledItemDelegate>
#include <QTableView>

class GridView : public QTableView {
  Q_OBJECT
 public:
  explicit GridView(QWidget* parent = nullptr);
  void set_empty_text(const QString& text);
  QString empty_text() const { return empty_text_; }
  void set_rows_draggable(bool draggable) { rows_draggable_ = draggable; }
  // While files dragged from outside hover over the grid and it would take
  // them: a frame round the grid and `text` over it say so.
  void set_drop_hover(bool hover, const QString& text = {});
  bool drop_hover() const { return drop_hover_; }
  void setModel(QAbstractItemModel* model) override;
  // After rows were only added at the end, the layout updates the scroll
  // bar and repaints the new rows that are in view, not the whole grid,
  // and the rows whose data changed meanwhile.
  void doItemsLayout() override;

 signals:
  // A row was dragged from `from` and let go over `to` (both row numbers).
  void row_dragged(int from, int to);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int row_under(int y) const;

  // Since the last layout, rows were only added at the end, the first of
  // them at this row (-1: none, or a change of another kind).
  int first_added_row_ = -1;
  bool other_change_ = false;
  // Rows whose data changed while such a layout was pending (Qt leaves
  // their repaint to the layout): the first and last, or -1.
  int changed_top_ = -1, changed_bottom_ = -1;
  QList<QMetaObject::Connection> model_connections_;
  QString empty_text_;
  bool rows_draggable_ = false;
  bool drop_hover_ = false;
  QString drop_text_;
  int drag_from_ = -1;  // the pressed row while the left button is down
  int drag_to_ = -1;    // the row under the mouse while a row is dragged
  bool dragging_ = false;
  QPoint press_pos_;
};

// Draws an integer 0..100 as a progress bar.
class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};
