#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap tile(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1e, 0x6f, 0xb8));
  p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
  // The arrow: a head and a shaft, white.
  QPainterPath arrow;
  arrow.moveTo(s * 0.50, s * 0.14);
  arrow.lineTo(s * 0.84, s * 0.50);
  arrow.lineTo(s * 0.62, s * 0.50);
  arrow.lineTo(s * 0.62, s * 0.86);
  arrow.lineTo(s * 0.38, s * 0.86);
  arrow.lineTo(s * 0.38, s * 0.50);
  arrow.lineTo(s * 0.16, s * 0.50);
  arrow.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(arrow);
  return pixmap;
}

}  // namespace

QIcon app_icon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(tile(size));
  return icon;
}
