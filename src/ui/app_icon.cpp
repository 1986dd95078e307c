/*
 * Draws one icon from a shared set of fractions, either as pixels through QPainter or as SVG text.
 * Both forms scale the same corner radius and arrow points by their edge length, so a change to
 * these constants alters both alike.
 */
#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <array>

namespace {

// The drawing in fractions of the tile's edge.
constexpr QRgb kTileColor = 0xff1e6fb8;
// At 16 pixels this makes a radius of 2.88, and 46.08 in the SVG's 256-unit box.
constexpr double kCornerRadius = 0.18;
// The arrow, a head and a shaft, white; clockwise from its tip.
constexpr std::array<QPointF, 7> kArrow = {{
    {0.50, 0.14},
    {0.84, 0.50},
    {0.62, 0.50},
    {0.62, 0.86},
    {0.38, 0.86},
    {0.38, 0.50},
    {0.16, 0.50},
}};

}  // namespace

QImage app_icon_image(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgb(kTileColor));
  p.drawRoundedRect(QRectF(0, 0, s, s), s * kCornerRadius, s * kCornerRadius);
  QPainterPath arrow;
  arrow.moveTo(kArrow[0] * s);
  for (size_t i = 1; i < kArrow.size(); ++i) arrow.lineTo(kArrow[i] * s);
  arrow.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(arrow);
  return image;
}

QByteArray app_icon_svg() {
  constexpr int kEdge = 256;
  // Scales a fraction to the view box with up to six significant digits: the arrow's tip at 0.50,
  // 0.14 is written as "128,35.84".
  const auto n = [](double fraction) { return QByteArray::number(fraction * kEdge, 'g', 6); };
  QByteArray path = "M";
  for (const QPointF& point : kArrow) path += " " + n(point.x()) + "," + n(point.y());
  path += " Z";
  const QByteArray edge = QByteArray::number(kEdge);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         edge + "\" height=\"" + edge + "\" viewBox=\"0 0 " + edge + " " + edge +
         "\">\n"
         "  <rect width=\"" +
         edge + "\" height=\"" + edge + "\" rx=\"" + n(kCornerRadius) + "\" ry=\"" +
         n(kCornerRadius) + "\" fill=\"" + QColor::fromRgb(kTileColor).name().toLatin1() +
         "\"/>\n"
         "  <path d=\"" +
         path +
         "\" fill=\"#ffffff\"/>\n"
         "</svg>\n";
}

// Each size is drawn afresh rather than scaled down from a large one, which keeps edges crisp.
// QPixmap needs a running QGuiApplication, unlike the two functions above.
QIcon app_icon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128})
    icon.addPixmap(QPixmap::fromImage(app_icon_image(size)));
  return icon;
}
