#include "engine/runtime/touch_areas.h"

#include "engine/runtime/director.h"
#include "engine/runtime/transition.h"
#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/scene.h"

namespace reef {

namespace {

// Lists a node's own areas before its children's. The descent goes on below a menu or layer that
// takes no touches, so nested ones are judged on their own.
void collect(const Node* node, std::vector<AreaOnScreen>& out) {
  if (const auto* menu = dynamic_cast<const Menu*>(node)) {
    if (menu->takesTouches()) {
      const AffineTransform world = menu->nodeToWorldTransform();
      for (const Node* child : menu->getChildren()) {
        const auto* item = dynamic_cast<const MenuItem*>(child);
        if (!item || !item->takesTouches()) continue;
        const std::string name =
            item->getName().empty() ? "button " + std::to_string(item->getTag()) : item->getName();
        const Rect r = world.apply(item->rect());
        // A button carries nothing, so its reach equals its rectangle.
        out.push_back({name, TouchArea::Kind::Button, r, r});
      }
    }
  } else if (const auto* layer = dynamic_cast<const Layer*>(node); layer && layer->takesTouches()) {
    const AffineTransform world = layer->nodeToWorldTransform();
    for (const TouchArea& a : layer->touchAreas())
      out.push_back({a.name, a.kind, world.apply(a.rect), world.apply(a.reach())});
  }
  for (const Node* child : node->getChildren()) collect(child, out);
}

bool covers(const Rect& outer, const Rect& inner) {
  return outer.minX() <= inner.minX() && inner.maxX() <= outer.maxX() && outer.minY() <= inner.minY() &&
         inner.maxY() <= outer.maxY();
}

// A touch that begins on a menu's item is claimed before any layer sees it,
// and by the topmost menu: an area where a touch begins (a layer's, or a
// button of a menu further down) that such an item covers whole takes
// nothing. `out` is in tree order, so later buttons belong to menus above.
std::vector<AreaOnScreen> withoutCovered(const std::vector<AreaOnScreen>& areas) {
  std::vector<AreaOnScreen> out;
  for (size_t i = 0; i < areas.size(); ++i) {
    const AreaOnScreen& a = areas[i];
    bool covered = false;
    if (a.kind != TouchArea::Kind::Drop) {
      for (size_t j = 0; j < areas.size() && !covered; ++j) {
        const AreaOnScreen& b = areas[j];
        const bool claimsFirst =
            b.kind == TouchArea::Kind::Button && j != i && (a.kind != TouchArea::Kind::Button || j > i);
        covered = claimsFirst && covers(b.rect, a.rect);
      }
    }
    if (!covered) out.push_back(a);
  }
  return out;
}

}  // namespace

std::vector<AreaOnScreen> touchAreasOf(Scene* scene) {
  std::vector<AreaOnScreen> out;
  if (scene) collect(scene, out);
  return withoutCovered(out);
}

std::vector<AreaOnScreen> touchAreasOnScreen() {
  Scene* scene = Director::instance().getRunningScene();
  if (!scene || dynamic_cast<TransitionScene*>(scene)) return {};
  return touchAreasOf(scene);
}

}  // namespace reef
