/*
 * Draws a scrollable list of text lines straight from a string list, with mouse selection,
 * clipboard copy and a text interface for screen readers. The vertical scroll bar counts lines and
 * the horizontal one counts pixels, and painting and hit testing both turn these values into
 * positions. A change to the lines, size or font must therefore be followed by
 * update_scroll_ranges(). Painting also measures the lines in view and feeds their widths back
 * into the horizontal range. Mouse events move the anchor and cursor, from which painting and
 * copying derive the selection.
 */
#include "ui/line_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr int margin = 4;

// What a screen reader reads of the box: read-only text of many lines.
class LineBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LineBoxAccessible(LineBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: the text interface is the second base, so its address differs from that of
    // `this`, and a void pointer cannot adjust it later.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.editable = false;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return box()->text();
    return QAccessibleWidget::text(t);
  }

  // QAccessibleTextInterface: the box's text without a cursor or selection
  // of its own for the reader.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // Offsets count each line break as one character, as in LineBox::text(), and `end` is exclusive.
  // Each call joins all the lines again.
  QString text(int start, int end) const override {
    return box()->text().mid(start, end - start);
  }
  int characterCount() const override { return int(box()->text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  LineBox* box() const { return static_cast<LineBox*>(widget()); }
};

// Returning null for other classes lets Qt go on to its other factories. The widget check comes
// before the cast to LineBox.
QAccessibleInterface* line_box_accessible(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("LineBox") && object && object->isWidgetType())
    return new LineBoxAccessible(static_cast<LineBox*>(object));
  return nullptr;
}

}  // namespace

LineBox::LineBox(QWidget* parent) : QAbstractScrollArea(parent) {
  // A static initializer runs once per process, so further boxes do not install the factory again.
  static const bool factory_installed = [] {
    QAccessible::installFactory(line_box_accessible);
    return true;
  }();
  (void)factory_installed;
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  update_scroll_ranges();
}

// There is no line feed after the last line, so an empty box and a box with one empty line both
// give an empty string.
QString LineBox::text() const { return lines_.join(u'\n'); }

void LineBox::set_lines(QStringList lines) {
  // The old text must be taken before the lines are replaced. It is joined only while
  // accessibility is active, because that is costly for a long list.
  const QString before = QAccessible::isActive() ? text() : QString();
  lines_ = std::move(lines);
  // Old positions could lie beyond the new lines, and selected_text() indexes with them unchecked.
  anchor_ = cursor_ = {};
  widest_ = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  update_scroll_ranges();
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, before, text());
    QAccessible::updateAccessibility(&event);
  }
}

void LineBox::append_lines(const QStringList& lines) {
  // The old length is where the new text begins. With "ab" and "cd" held, appending "ef" reports
  // "\nef" inserted at offset 5. The selection stays valid because existing lines do not move.
  const int end = QAccessible::isActive() ? int(text().size()) : 0;
  const bool had_lines = !lines_.isEmpty();
  lines_ << lines;
  update_scroll_ranges();
  viewport()->update();
  if (QAccessible::isActive() && !lines.isEmpty()) {
    QAccessibleTextInsertEvent event(this, end,
                                     (had_lines ? QStringLiteral("\n") : QString()) + lines.join(u'\n'));
    QAccessible::updateAccessibility(&event);
  }
}

void LineBox::clear() { set_lines({}); }

void LineBox::scroll_to_end() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

void LineBox::select_all() {
  anchor_ = {};
  cursor_ = lines_.isEmpty() ? Position{} : Position{lines_.size() - 1, lines_.back().size()};
  viewport()->update();
}

QString LineBox::selected_text() const {
  const Position from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  if (from == to || lines_.isEmpty()) return {};
  if (from.line == to.line) return lines_[from.line].mid(from.column, to.column - from.column);
  QStringList parts{lines_[from.line].mid(from.column)};
  for (qsizetype i = from.line + 1; i < to.line; ++i) parts << lines_[i];
  parts << lines_[to.line].left(to.column);
  return parts.join(u'\n');
}

// At least 1, since visible_lines() and position_at() divide by it.
int LineBox::line_height() const { return std::max(1, fontMetrics().lineSpacing()); }

int LineBox::visible_lines() const {
  return std::max(1, (viewport()->height() - 2 * margin) / line_height());
}

void LineBox::update_scroll_ranges() {
  QScrollBar* vertical = verticalScrollBar();
  // The maximum puts the last line at the bottom: 100 lines with 20 visible give 0 to 80.
  vertical->setRange(0, int(std::max<qsizetype>(0, lines_.size() - visible_lines())));
  vertical->setPageStep(visible_lines());
  vertical->setSingleStep(1);
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, std::max(0, widest_ + 2 * margin - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
  horizontal->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

// The width of every line is not known before it is drawn (measuring a
// million lines would take as long as the text document this box avoids),
// so the horizontal range grows as wider lines come into view.
void LineBox::note_width(const QString& line) {
  const int width = fontMetrics().horizontalAdvance(line);
  // Most repaints end here, without touching the scroll bars.
  if (width <= widest_) return;
  widest_ = width;
  update_scroll_ranges();
}

void LineBox::paintEvent(QPaintEvent*) {
  const qsizetype first = verticalScrollBar()->value();
  // One line more than fits whole, so that a partly visible line at the bottom is drawn too.
  const qsizetype last = std::min<qsizetype>(lines_.size(), first + visible_lines() + 1);
  for (qsizetype i = first; i < last; ++i) note_width(lines_[i]);

  QPainter painter(viewport());
  const QFontMetrics metrics = fontMetrics();
  const int left = margin - horizontalScrollBar()->value();
  const Position from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  const QPalette& colors = palette();
  for (qsizetype i = first; i < last; ++i) {
    const QString& line = lines_[i];
    const int top = margin + int(i - first) * line_height();
    painter.setPen(colors.color(QPalette::Text));
    painter.drawText(left, top + metrics.ascent(), line);
    if (from == to || i < from.line || i > to.line) continue;
    // The selected part, drawn again over the highlight.
    const qsizetype start = i == from.line ? from.column : 0;
    const qsizetype end = i == to.line ? to.column : line.size();
    const int x1 = left + metrics.horizontalAdvance(line.left(start));
    int x2 = left + metrics.horizontalAdvance(line.left(end));
    // The extra width also makes a selected empty line visible, which would otherwise have a
    // highlight of zero width.
    if (i != to.line) x2 += metrics.averageCharWidth();  // the line break
    const QRect selected(x1, top, x2 - x1, line_height());
    painter.fillRect(selected, colors.brush(QPalette::Highlight));
    // Without the save and restore, the clip would cut off the lines drawn after this one.
    painter.save();
    painter.setClipRect(selected);
    painter.setPen(colors.color(QPalette::HighlightedText));
    painter.drawText(left, top + metrics.ascent(), line);
    painter.restore();
  }
}

void LineBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_ranges();
}

void LineBox::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Widths measured in the old font no longer apply; the next paint measures the visible lines
    // anew.
    widest_ = 0;
    update_scroll_ranges();
  }
}

LineBox::Position LineBox::position_at(const QPoint& point) const {
  if (lines_.isEmpty()) return {};
  // Clamping sends a point above or below the text to the first or last line, also during a drag
  // outside the box.
  const qsizetype line = std::clamp<qsizetype>(
      verticalScrollBar()->value() + (point.y() - margin) / line_height(), 0, lines_.size() - 1);
  const QString& text = lines_[line];
  const int x = point.x() - margin + horizontalScrollBar()->value();
  const QFontMetrics metrics = fontMetrics();
  // The first column whose left edge lies right of x, less one: a click
  // left of a character's middle goes before it.
  qsizetype low = 0, high = text.size();
  while (low < high) {
    // Rounding up keeps `mid` at 1 or more and lets the loop end when `high` is `low` + 1. With
    // four characters 10 pixels wide and x = 14, `mid` 2 fails (15 > 14), then `mid` 1 passes (5
    // <= 14), giving column 1.
    const qsizetype mid = (low + high + 1) / 2;
    const int before = metrics.horizontalAdvance(text.left(mid - 1));
    const int after = metrics.horizontalAdvance(text.left(mid));
    if ((before + after) / 2 <= x)
      low = mid;
    else
      high = mid - 1;
  }
  return {line, low};
}

void LineBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  cursor_ = position_at(event->position().toPoint());
  // With Shift held the anchor stays, so the click extends the selection.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  viewport()->update();
}

void LineBox::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
  cursor_ = position_at(event->position().toPoint());
  viewport()->update();
}

void LineBox::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    const QString selected = selected_text();
    // With nothing selected the clipboard keeps its content.
    if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected);
    return;
  }
  if (event == QKeySequence::SelectAll) {
    select_all();
    return;
  }
  // This and the next shortcut only scroll; the selection stays.
  if (event == QKeySequence::MoveToStartOfDocument) {
    verticalScrollBar()->setValue(0);
    return;
  }
  if (event == QKeySequence::MoveToEndOfDocument) {
    scroll_to_end();
    return;
  }
  // Arrows and page keys scroll.
  QAbstractScrollArea::keyPressEvent(event);
}
