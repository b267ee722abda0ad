/*
 * Builds a scene root as large as the director's window, with a centred anchor that is ignored for
 * positioning.
 */
#include "engine/scene/scene.h"

#include "engine/runtime/director.h"

namespace reef {

Scene* Scene::create() {
  Scene* s = new Scene();
  if (s->init()) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

bool Scene::init() {
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(Director::instance().getWinSize());
  return Node::init();
}

}  // namespace reef
