#pragma once

#include <QIcon>

// The program's icon (window, task bar, tray): an upward arrow on a blue tile,
// drawn at the sizes the desktop asks for.
QIcon app_icon();
