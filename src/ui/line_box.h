// A read-only box of text lines that stays quick with a million of them: it
// keeps the lines as given and draws only those in view, where a text
// document would build a block per line (seconds for the 600,000 lines of
// 100,000 history entries). The user scrolls, selects with the mouse and
// copies with Ctrl+C as in any read-only text box.
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>

class LineBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit LineBox(QWidget* parent = nullptr);

  // The lines exactly as they were given: no character is changed, a
  // no-break space or a U+2028 inside a line stays what it is.
  const QStringList& lines() const { return lines_; }
  // The lines joined by line feeds.
  QString text() const;
  void set_lines(QStringList lines);
  void append_lines(const QStringList& lines);
  void clear();
  void scroll_to_end();

  void select_all();
  // The selected text, lines joined by line feeds.
  QString selected_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  struct Position {
    qsizetype line = 0;
    qsizetype column = 0;
    auto operator<=>(const Position&) const = default;
  };

  int line_height() const;
  int visible_lines() const;
  Position position_at(const QPoint& point) const;
  void update_scroll_ranges();
  void note_width(const QString& line);

  QStringList lines_;
  Position anchor_, cursor_;  // the selection runs between them
  int widest_ = 0;            // the widest line drawn so far, in pixels
};
