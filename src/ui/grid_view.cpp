#include "ui/grid_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <utility>

#include "text/language.h"
#include "ui/queue_model.h"

GridView::GridView(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);
  setAlternatingRowColors(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->setVisible(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSortIndicatorShown(false);
  horizontalHeader()->setSectionsClickable(true);
  setWordWrap(false);
  // Tab leaves the grid for the next control; the arrow keys move inside it.
  setTabKeyNavigation(false);
}

void GridView::setModel(QAbstractItemModel* model) {
  if (model == this->model()) return;
  for (const QMetaObject::Connection& c : std::as_const(model_connections_)) disconnect(c);
  model_connections_.clear();
  QTableView::setModel(model);
  first_added_row_ = -1;
  other_change_ = true;
  if (!model) return;
  model_connections_ << connect(
      model, &QAbstractItemModel::rowsInserted, this,
      [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid() || last != this->model()->rowCount() - 1 || first == 0)
          other_change_ = true;  // not at the end, or the empty text goes
        else if (first_added_row_ < 0 || first < first_added_row_)
          first_added_row_ = first;
      });
  // While a layout is pending the view repaints no changed data itself: it
  // counts on the layout to repaint the whole grid, which the layout of
  // rows added at the end does not.
  model_connections_ << connect(model, &QAbstractItemModel::dataChanged, this,
                                [this](const QModelIndex& from, const QModelIndex& to) {
                                  if (first_added_row_ < 0 || other_change_) return;
                                  changed_top_ = changed_top_ < 0 ? from.row()
                                                                  : std::min(changed_top_, from.row());
                                  changed_bottom_ = std::max(changed_bottom_, to.row());
                                });
  const auto other = [this] { other_change_ = true; };
  model_connections_ << connect(model, &QAbstractItemModel::rowsRemoved, this, other)
                     << connect(model, &QAbstractItemModel::rowsMoved, this, other)
                     << connect(model, &QAbstractItemModel::columnsInserted, this, other)
                     << connect(model, &QAbstractItemModel::columnsRemoved, this, other)
                     << connect(model, &QAbstractItemModel::columnsMoved, this, other)
                     << connect(model, &QAbstractItemModel::modelReset, this, other)
                     << connect(model, &QAbstractItemModel::layoutChanged, this, other);
}

void GridView::doItemsLayout() {
  const int first_added = std::exchange(first_added_row_, -1);
  const int changed_top = std::exchange(changed_top_, -1);
  const int changed_bottom = std::exchange(changed_bottom_, -1);
  if (std::exchange(other_change_, false) || first_added < 0 || !isVisible()) {
    QTableView::doItemsLayout();
    return;
  }
  // A folder's rows come in batches while the grid shows the first rows:
  // the rows above stay as they were drawn, but for those whose data
  // changed meanwhile (a run that finishes files while they come).
  updateGeometries();
  if (changed_top >= 0) {
    const int from = std::max(rowViewportPosition(changed_top), 0);
    const int last = std::min(changed_bottom, model()->rowCount() - 1);
    const int to = last < 0 ? -1 : rowViewportPosition(last) + rowHeight(last);
    if (to > from && from < viewport()->height())
      viewport()->update(0, from, viewport()->width(), to - from);
  }
  const int top = rowViewportPosition(first_added);
  if (top < viewport()->height())
    viewport()->update(0, std::max(top, 0), viewport()->width(), viewport()->height());
}

void GridView::set_empty_text(const QString& text) {
  empty_text_ = text;
  viewport()->update();
}

void GridView::set_drop_hover(bool hover, const QString& text) {
  if (hover == drop_hover_ && text == drop_text_) return;
  drop_hover_ = hover;
  drop_text_ = text;
  viewport()->update();
}

void GridView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (drop_hover_) {
    QPainter p(viewport());
    const QColor mark = palette().color(QPalette::Highlight);
    p.setPen(QPen(mark, 3));
    p.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
    if (!drop_text_.isEmpty()) {
      QFont bold = p.font();
      bold.setBold(true);
      p.setFont(bold);
      const QRect box = p.fontMetrics()
                            .boundingRect(drop_text_)
                            .adjusted(-12, -6, 12, 6);
      QRect at = box;
      at.moveCenter(viewport()->rect().center());
      p.fillRect(at, mark);
      p.setPen(palette().color(QPalette::HighlightedText));
      p.drawText(at, Qt::AlignCenter, drop_text_);
    }
    return;
  }
  if (dragging_ && drag_to_ >= 0 && drag_to_ != drag_from_) {
    // Where the row would go: above the row under the mouse when moving up,
    // below it when moving down.
    const int top = rowViewportPosition(drag_to_);
    const int y = drag_to_ < drag_from_ ? top : top + rowHeight(drag_to_) - 1;
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawLine(0, y, viewport()->width(), y);
  }
  if (model() && model()->rowCount() > 0) return;
  if (empty_text_.isEmpty()) return;
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::PlaceholderText));
  p.drawText(viewport()->rect().adjusted(12, 12, -12, -12),
             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, empty_text_);
}

int GridView::row_under(int y) const {
  const int rows = model() ? model()->rowCount() : 0;
  if (rows == 0) return -1;
  const int row = rowAt(y);
  if (row >= 0) return row;
  // Above the first row or below the last one (the mouse may leave the view
  // while the button is held).
  return y < rowViewportPosition(0) ? 0 : rows - 1;
}

void GridView::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  dragging_ = false;
  drag_from_ = -1;
  if (rows_draggable_ && event->button() == Qt::LeftButton &&
      event->modifiers() == Qt::NoModifier) {
    drag_from_ = rowAt(event->position().toPoint().y());
    press_pos_ = event->position().toPoint();
  }
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
  if (drag_from_ < 0 || !(event->buttons() & Qt::LeftButton)) {
    QTableView::mouseMoveEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  if (!dragging_ && (at - press_pos_).manhattanLength() < QApplication::startDragDistance()) {
    return;
  }
  // The row goes with the mouse; the view's own drag-to-select stays out.
  dragging_ = true;
  drag_to_ = row_under(at.y());
  if (drag_to_ >= 0) scrollTo(model()->index(drag_to_, 0));
  viewport()->update();
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) {
    drag_from_ = -1;
    QTableView::mouseReleaseEvent(event);
    return;
  }
  const int from = drag_from_;
  const int to = row_under(event->position().toPoint().y());
  dragging_ = false;
  drag_from_ = drag_to_ = -1;
  setState(NoState);
  viewport()->update();
  if (from >= 0 && to >= 0 && from != to) emit row_dragged(from, to);
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionProgressBar bar;
  bar.rect = option.rect.adjusted(2, 3, -2, -3);
  bar.minimum = 0;
  bar.maximum = 100;
  bar.progress = qBound(0, index.data().toInt(), 100);
  // A file the service refused is finished, but nothing of it went up.
  const bool refused = index.data(QueueModel::kRefusedRole).toBool();
  if (refused) bar.progress = 0;
  bar.text = refused ? msg(Msg::RowServiceRefused) : QString::number(bar.progress) + " %";
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
  if (option.state & QStyle::State_Selected)
    painter->fillRect(option.rect, option.palette.highlight());
  if (bar.rect.isEmpty()) return;
  // The style draws a bar with gradients and its text laid out anew each
  // time; a grid repainted for every file of a long run draws the same
  // hundred bars again and again, so each is drawn once and kept.
  QStyle* style = QApplication::style();
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QString key = QStringLiteral("vx_progress %1 %2x%3 %4 %5 %6 %7 %8")
                          .arg(refused ? bar.text : QString::number(bar.progress))
                          .arg(bar.rect.width())
                          .arg(bar.rect.height())
                          .arg(ratio)
                          .arg(QGuiApplication::palette().cacheKey())
                          .arg(reinterpret_cast<quintptr>(style))
                          .arg(style->name())
                          .arg(painter->font().key());
  QPixmap drawn;
  if (!QPixmapCache::find(key, &drawn)) {
    drawn = QPixmap(bar.rect.size() * ratio);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setFont(painter->font());
    QStyleOptionProgressBar at_origin = bar;
    at_origin.rect = QRect(QPoint(0, 0), bar.rect.size());
    style->drawControl(QStyle::CE_ProgressBar, &at_origin, &p);
    p.end();
    QPixmapCache::insert(key, drawn);
  }
  painter->drawPixmap(bar.rect.topLeft(), drawn);
}
