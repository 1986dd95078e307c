// A table view that shows a caption over itself while it has no rows, the way
// the queue and the history show their hint texts.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class GridView : public QTableView {
  Q_OBJECT
 public:
  explicit GridView(QWidget* parent = nullptr);
  void set_empty_text(const QString& text);
  QString empty_text() const { return empty_text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString empty_text_;
};

// Draws an integer 0..100 as a progress bar.
class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};
