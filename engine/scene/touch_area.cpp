/*
 * Builds touch and drop areas and answers the same question in two forms: accepts() tests one
 * point, reach() gives the rectangle of points that pass.
 */
#include "engine/scene/touch_area.h"

namespace reef {

TouchArea TouchArea::touch(const char* name, Rect rect) {
  TouchArea a;
  a.name = name;
  a.rect = rect;
  return a;
}

TouchArea TouchArea::drop(const char* name, Rect rect, Rect carried) {
  TouchArea a;
  a.name = name;
  a.kind = Kind::Drop;
  a.rect = rect;
  a.carried = carried;
  return a;
}

TouchArea TouchArea::dropFinger(const char* name, Rect rect, float side) {
  return drop(name, rect, Rect(0, 0, side, side));
}

bool TouchArea::accepts(Vec2 p) const {
  if (kind != Kind::Drop) return rect.containsPoint(p);
  const Rect moved(p.x + carried.origin.x, p.y + carried.origin.y, carried.size.width, carried.size.height);
  return moved.intersectsRect(rect);
}

Rect TouchArea::reach() const {
  // With `rect` at (100, 100) sized 50 x 50 and a carried square of side 20 at (0, 0), the result
  // starts at (80, 80) and is 70 x 70.
  if (kind != Kind::Drop) return rect;
  // The carried rectangle meets `rect` while its far edges have passed
  // `rect`'s near edges on both axes.
  return Rect(rect.origin.x - carried.origin.x - carried.size.width,
              rect.origin.y - carried.origin.y - carried.size.height, rect.size.width + carried.size.width,
              rect.size.height + carried.size.height);
}

}  // namespace reef
