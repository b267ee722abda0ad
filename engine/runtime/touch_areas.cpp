/*
 * Walks a scene tree and lists, in canvas coordinates, the menu buttons and layer areas that take
 * touches at the moment of the call. Nothing is kept between calls, so a list goes stale once a
 * node moves or changes state.
 */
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

}  // namespace

std::vector<AreaOnScreen> touchAreasOf(Scene* scene) {
  std::vector<AreaOnScreen> out;
  if (scene) collect(scene, out);
  return out;
}

std::vector<AreaOnScreen> touchAreasOnScreen() {
  Scene* scene = Director::instance().getRunningScene();
  if (!scene || dynamic_cast<TransitionScene*>(scene)) return {};
  return touchAreasOf(scene);
}

}  // namespace reef
