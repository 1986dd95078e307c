#pragma once

#include <QPoint>
#include <QSize>

// Edge snapping of the main window: a proposed position within `distance`
// pixels of the screen's top or left edge goes to 0; one whose bottom or right
// edge comes that close to the work area's height or width goes flush with it.
QPoint snap_window_position(QPoint proposed, QSize window, QSize work_area, int distance = 20);
