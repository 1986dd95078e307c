/*
 * Snaps a window position on each axis independently, testing the near edge before the far one.
 */
#include "ui/snap.h"

namespace {

int snap_axis(int pos, int extent, int area, int distance) {
  if (pos >= -distance && pos <= distance) return 0;
  const int far_edge = pos + extent;
  // With extent 300, area 1000 and distance 20, pos 690 ends at 990 and becomes 700.
  if (far_edge > area - distance && far_edge < area + distance) return area - extent;
  return pos;
}

}  // namespace

QPoint snap_window_position(QPoint proposed, QSize window, QSize work_area, int distance) {
  return {snap_axis(proposed.x(), window.width(), work_area.width(), distance),
          snap_axis(proposed.y(), window.height(), work_area.height(), distance)};
}
