/*
 * Supplies a layer's defaults: it takes the director's window size, does nothing on touches or the
 * back key, and keeps the ids of touches noted as begun so that input dispatch can tell them from
 * others.
 */
#include "engine/scene/layer.h"

#include <algorithm>

#include "engine/runtime/director.h"

namespace reef {

Vec2 Touch::getLocation() const { return Director::instance().convertToGL(location_); }

Layer* Layer::create() {
  Layer* l = new Layer();
  if (l->init()) {
    l->autorelease();
    return l;
  }
  delete l;
  return nullptr;
}

Layer::Layer() {
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(Director::instance().getWinSize());
}

Layer::~Layer() = default;

bool Layer::init() {
  setContentSize(Director::instance().getWinSize());
  return Node::init();
}

void Layer::setTouchEnabled(bool on) {
  touchEnabled_ = on;
  // Ids noted so far are forgotten, so turning touch back on does not bring back a finger already
  // down.
  if (!on) seenTouches_.clear();
}

void Layer::setKeypadEnabled(bool on) { keypadEnabled_ = on; }

void Layer::onTouchesBegan(const TouchSet&) {}
void Layer::onTouchesMoved(const TouchSet&) {}
void Layer::onTouchesEnded(const TouchSet&) {}
// A subclass that overrides only onTouchesEnded also receives cancelled touches there.
void Layer::onTouchesCancelled(const TouchSet& touches) { onTouchesEnded(touches); }
void Layer::onKeyBack() {}

void Layer::onExit() {
  seenTouches_.clear();
  Node::onExit();
}

bool Layer::hasSeenTouch(int id) const {
  return std::find(seenTouches_.begin(), seenTouches_.end(), id) != seenTouches_.end();
}

void Layer::noteTouchBegan(int id) {
  // Keeps each id in the list once.
  if (!hasSeenTouch(id)) seenTouches_.push_back(id);
}

void Layer::forgetTouch(int id) {
  seenTouches_.erase(std::remove(seenTouches_.begin(), seenTouches_.end(), id), seenTouches_.end());
}

}  // namespace reef
