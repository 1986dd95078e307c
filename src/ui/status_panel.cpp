#include "ui/status_panel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {
constexpr int padding = 6;  // on either side of the text
constexpr int rule = 1;     // the separator on the right
}  // namespace

StatusPanel::StatusPanel(Qt::Alignment alignment, QWidget* parent) : QLabel(parent) {
  setAlignment(alignment | Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void StatusPanel::set_base_width(int width) {
  base_width_ = width;
  updateGeometry();
}

void StatusPanel::set_reserve(const QString& sample) {
  reserve_ = sample;
  updateGeometry();
}

void StatusPanel::set_keeps_text(bool keeps) {
  keeps_text_ = keeps;
  updateGeometry();
}

int StatusPanel::text_width(const QString& text) const {
  // The exact advance, rounded up: the rounded whole-pixel one can fall a
  // fraction short of what the shortening in paintEvent measures, which
  // then cuts a text that was given just its width.
  const qreal advance = QFontMetricsF(font()).horizontalAdvance(text);
  return int(std::ceil(advance)) + 1 + 2 * padding + rule;
}

QSize StatusPanel::sizeHint() const {
  int w = base_width_;
  if (!text().isEmpty()) w = std::max({w, text_width(text()), text_width(reserve_)});
  return {w, fontMetrics().height() + 4};
}

QSize StatusPanel::minimumSizeHint() const {
  // Room for the ellipsis alone: the bar may take the rest when it is short.
  // An empty panel may vanish.
  int w = text().isEmpty() ? 0 : text_width(QStringLiteral("…"));
  if (keeps_text_ && !text().isEmpty()) {
    // Room for the other panels' ellipses and the size grip stays.
    constexpr int kLeftForOthers = 100;
    const int room = parentWidget() ? parentWidget()->width() - kLeftForOthers : 0;
    w = std::max(w, std::min(text_width(text()), room));
  }
  return {w, fontMetrics().height() + 4};
}

QRect StatusPanel::text_rect() const { return rect().adjusted(padding, 0, -(padding + rule), 0); }

void StatusPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = text_rect();
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
  // An empty panel without a base width takes no room and draws no rule.
  if (text().isEmpty() && base_width_ == 0) return;
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(width() - 1, 2, width() - 1, height() - 3);
}

bool StatusPanel::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    // The whole text, only when the panel had to shorten it.
    auto* help = static_cast<QHelpEvent*>(e);
    if (fontMetrics().horizontalAdvance(text()) > text_rect().width())
      QToolTip::showText(help->globalPos(), text(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QLabel::event(e);
}
