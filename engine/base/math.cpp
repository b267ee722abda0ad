#include "engine/base/math.h"

#include <algorithm>
#include <cmath>

namespace reef {

AffineTransform AffineTransform::inverse() const {
  const float det = a * d - b * c;
  const float inv = det != 0 ? 1.0f / det : 0.0f;
  if (inv == 0 || !std::isfinite(inv)) {
    // A singular transform (a node scaled to 0) covers no area: its inverse
    // sends every point far outside any canvas, so nothing is hit through it.
    AffineTransform away;
    away.a = away.b = away.c = away.d = 0;
    away.tx = away.ty = -1e9f;
    return away;
  }
  AffineTransform r;
  r.a = d * inv;
  r.b = -b * inv;
  r.c = -c * inv;
  r.d = a * inv;
  r.tx = (c * ty - d * tx) * inv;
  r.ty = (b * tx - a * ty) * inv;
  return r;
}

Rect AffineTransform::apply(const Rect& r) const {
  Vec2 p[4] = {apply(Vec2(r.minX(), r.minY())), apply(Vec2(r.maxX(), r.minY())),
               apply(Vec2(r.minX(), r.maxY())), apply(Vec2(r.maxX(), r.maxY()))};
  float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const Vec2& q : p) {
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace reef
