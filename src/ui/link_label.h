// A label that holds one link and takes part in the Tab order as one stop:
// Tab (or Shift+Tab) onto it selects its link, so Return follows the link,
// and the next Tab goes on to the next control.
#pragma once

#include <QFocusEvent>
#include <QLabel>

class LinkLabel : public QLabel {
 public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLabel::focusInEvent(event);
    // The label's own step to its link (first or last), not to another control.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::ShortcutFocusReason ||
        event->reason() == Qt::OtherFocusReason)
      QLabel::focusNextPrevChild(true);
    else if (event->reason() == Qt::BacktabFocusReason)
      QLabel::focusNextPrevChild(false);
  }
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};
