#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// The program's icon (window, task bar, tray, desktop menu): an upward arrow
// on a blue tile. One drawing serves every form, so the icons installed for
// the desktop are the ones the window shows.
QIcon app_icon();

// The tile drawn at `size` x `size` pixels on a transparent ground. Needs no
// QGuiApplication, so a build step can render the installed sizes.
QImage app_icon_image(int size);

// The same drawing as a scalable SVG document.
QByteArray app_icon_svg();
