#include "engine/scene/touch_area.h"

#include <utility>

namespace reef {

TouchArea TouchArea::touch(std::string name, Rect rect) {
  TouchArea a;
  a.name = std::move(name);
  a.rect = rect;
  return a;
}

TouchArea TouchArea::drop(std::string name, Rect rect, Rect carried) {
  TouchArea a;
  a.name = std::move(name);
  a.kind = Kind::Drop;
  a.rect = rect;
  a.carried = carried;
  return a;
}

TouchArea TouchArea::dropFinger(std::string name, Rect rect, float side) {
  return drop(std::move(name), rect, Rect(0, 0, side, side));
}

bool TouchArea::accepts(Vec2 p) const {
  if (kind != Kind::Drop) return rect.containsPoint(p);
  const Rect moved(p.x + carried.origin.x, p.y + carried.origin.y, carried.size.width, carried.size.height);
  return moved.intersectsRect(rect);
}

Rect TouchArea::reach() const {
  if (kind != Kind::Drop) return rect;
  // The carried rectangle meets `rect` while its far edges have passed
  // `rect`'s near edges on both axes.
  return Rect(rect.origin.x - carried.origin.x - carried.size.width,
              rect.origin.y - carried.origin.y - carried.size.height, rect.size.width + carried.size.width,
              rect.size.height + carried.size.height);
}

}  // namespace reef
