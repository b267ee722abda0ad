// What the running screen takes at this moment, on the canvas: the buttons of
// its menus and the areas its layers list (Layer::touchAreas), by the same
// rules the input dispatch follows. The touch-area overlay draws them.
#pragma once

#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/scene/touch_area.h"

namespace reef {

class Scene;

struct AreaOnScreen {
  std::string name;
  TouchArea::Kind kind = TouchArea::Kind::Touch;
  Rect rect;   ///< Canvas (design units, origin bottom-left).
  Rect reach;  ///< Canvas: where the touch point lands (a drop's carried rectangle counted in).
};

/// Areas of the running scene: every item that takes touches of a menu that
/// takes touches, and the areas of every layer that gets touch sets, less
/// those where a touch would begin on a menu's item that covers them whole
/// (the item claims the touch first). Empty
/// while a transition runs (input is dropped then) or when nothing runs.
std::vector<AreaOnScreen> touchAreasOnScreen();

/// The same for a given scene (as if it were running without a transition).
std::vector<AreaOnScreen> touchAreasOf(Scene* scene);

}  // namespace reef
