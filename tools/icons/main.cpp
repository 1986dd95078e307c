// vondrix-icons: renders the program's icon into a hicolor icon theme tree
// for installation: OUT/hicolor/NxN/apps/NAME.png for the usual sizes and
// OUT/hicolor/scalable/apps/NAME.svg.
//
// Usage: vondrix-icons OUT NAME
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>

#include "ui/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vondrix-icons OUT NAME\n");
    return 2;
  }
  const QString out = QFile::decodeName(argv[1]) + "/hicolor/";
  const QString name = QFile::decodeName(argv[2]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = out + QString("%1x%1/apps/").arg(size);
    if (!QDir().mkpath(dir) || !app_icon_image(size).save(dir + name + ".png", "PNG")) {
      std::fprintf(stderr, "vondrix-icons: cannot write %s\n", qPrintable(dir + name + ".png"));
      return 1;
    }
  }
  const QString dir = out + "scalable/apps/";
  QFile svg(dir + name + ".svg");
  const QByteArray text = app_icon_svg();
  if (!QDir().mkpath(dir) || !svg.open(QIODevice::WriteOnly) || svg.write(text) != text.size()) {
    std::fprintf(stderr, "vondrix-icons: cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  return 0;
}
