// One panel of the status bar: a line of text as wide as the text needs, with
// a rule on its right that separates it from the next panel. When the bar has
// too little room, the text is shortened with "…" and shown whole as the
// panel's tooltip.
#pragma once

#include <QLabel>

class StatusPanel : public QLabel {
  Q_OBJECT
 public:
  StatusPanel(Qt::Alignment alignment, QWidget* parent = nullptr);

  // The panel keeps at least this width.
  void set_base_width(int width);
  // While the panel shows a text it keeps room for `sample` as well, so a
  // text that changes with every update (the speed) does not shake the bar.
  void set_reserve(const QString& sample);
  // The panel whose text matters most: when the bar is short, the other
  // panels give up their room first, and this one keeps its whole text as
  // long as the bar has room for it and a little more.
  void set_keeps_text(bool keeps);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int text_width(const QString& text) const;
  QRect text_rect() const;

  int base_width_ = 0;
  QString reserve_;
  bool keeps_text_ = false;
};
