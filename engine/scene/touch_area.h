// Where a screen takes input at a given moment: a rectangle that a touch must
// begin in, a button of a menu, or a rectangle that something carried under
// the finger must reach. A screen's hit tests ask its areas, and the
// touch-area overlay draws the same areas, so the two cannot disagree.
#pragma once

#include "engine/base/math.h"

namespace reef {

struct TouchArea {
  enum class Kind {
    Touch,   ///< A touch that begins inside the rectangle.
    Button,  ///< A menu item (a touch that begins and ends on it).
    Drop,    ///< The carried rectangle, moved with the finger, meets the rectangle.
  };

  /// What the overlay calls it. A literal: areas are listed at every touch,
  /// so naming them costs nothing.
  const char* name = "";
  Kind kind = Kind::Touch;
  /// The rectangle the hit test compares with, in the space of the layer that
  /// owns the area (design units).
  Rect rect;
  /// Drop only: the rectangle carried with the finger, its origin relative to
  /// the touch point (a finger square has origin (0, 0)).
  Rect carried;

  static TouchArea touch(const char* name, Rect rect);
  /// A drop tested with the rectangle `carried` (origin relative to the touch point).
  static TouchArea drop(const char* name, Rect rect, Rect carried);
  /// A drop tested with a square of `side` whose lower-left corner is the touch point.
  static TouchArea dropFinger(const char* name, Rect rect, float side);

  /// Whether a touch at `p` (same space as `rect`) lands in the area. Edges
  /// count as inside, as the rectangle tests do.
  bool accepts(Vec2 p) const;
  /// The touch points that land: `rect` for a touch, and for a drop `rect`
  /// grown by the carried rectangle.
  Rect reach() const;
};

}  // namespace reef
