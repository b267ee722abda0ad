/*
 * Turns touches into menu commands and shows the pressed state. A menu claims one touch and
 * follows it over its item children, keeping the item under the finger selected; a lift on that
 * item runs its callback. The claim is held in trackedTouch_, where -1 means no touch, and the
 * item in the weak selectedItem_. Image items answer selection by switching between two child
 * sprites.
 */
#include "engine/scene/menu.h"

#include <cmath>

#include "engine/runtime/director.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"

namespace reef {

void MenuItem::activate() {
  if (!enabled_ || !callback_) return;
  // The callback may remove the item; keep it alive for the call.
  RefPtr<MenuItem> keep(this);
  // A copy, because the callback may call setCallback() on this item, which would destroy the
  // function object while it runs.
  Callback cb = callback_;
  cb(this);
}

// --- MenuItemImage -------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile, Callback cb) {
  auto* item = new MenuItemImage();
  if (item->initWith(normalFile, selectedFile, std::move(cb))) {
    item->autorelease();
    return item;
  }
  delete item;
  return nullptr;
}

bool MenuItemImage::initWith(const std::string& normalFile, const std::string& selectedFile, Callback cb) {
  if (!Node::init()) return false;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  // Both pictures are loaded before either becomes a child, so a failed load leaves the item
  // without pictures or callback.
  Sprite* normal = Sprite::create(normalFile);
  if (!normal) return false;
  Sprite* selected = nullptr;
  if (!selectedFile.empty()) {
    selected = Sprite::create(selectedFile);
    if (!selected) return false;
  }
  callback_ = std::move(cb);
  setNormalImage(normal);
  if (selected) setSelectedImage(selected);
  return true;
}

// The normal picture alone sets the content size and, through rect(), the hit area: with a 100x40
// normal picture and a 120x50 selected one, touches are still tested against 100x40.
void MenuItemImage::layout() {
  if (normal_) setContentSize(normal_->getContentSize());
  for (Sprite* s : {normal_, selected_image_}) {
    if (!s) continue;
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(Vec2(0, 0));
  }
  const bool showSelected = selected_ && selected_image_;
  if (normal_) normal_->setVisible(!showSelected);
  if (selected_image_) selected_image_->setVisible(showSelected);
}

void MenuItemImage::setNormalImage(Sprite* sprite) {
  // Setting the current sprite again must stop here, since removeChild() below would release the
  // very sprite about to be shown.
  if (!sprite || sprite == normal_) return;
  if (normal_) removeChild(normal_, true);
  normal_ = sprite;
  addChild(sprite);
  sprite->setOpacity(getOpacity());
  layout();
}

void MenuItemImage::setNormalImage(const std::string& file) {
  if (Sprite* s = Sprite::create(file)) setNormalImage(s);
}

void MenuItemImage::setSelectedImage(Sprite* sprite) {
  if (!sprite || sprite == selected_image_) return;
  if (selected_image_) removeChild(selected_image_, true);
  selected_image_ = sprite;
  addChild(sprite);
  sprite->setOpacity(getOpacity());
  layout();
}

void MenuItemImage::selected() {
  MenuItem::selected();
  layout();
}

void MenuItemImage::unselected() {
  MenuItem::unselected();
  layout();
}

void MenuItemImage::setOpacity(uint8_t o) {
  MenuItem::setOpacity(o);
  if (normal_) normal_->setOpacity(o);
  if (selected_image_) selected_image_->setOpacity(o);
}

// --- Menu ------------------------------------------------------------------------

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
  Menu* m = new Menu();
  if (!m->init()) {
    delete m;
    return nullptr;
  }
  for (MenuItem* it : items)
    if (it) m->addChild(it);
  m->autorelease();
  return m;
}

bool Menu::init() {
  if (!Node::init()) return false;
  Size win = Director::instance().getWinSize();
  // With the anchor ignored, the position places the menu's origin, so item positions count from
  // the canvas centre: on a 960x640 canvas, (0, 0) is at (480, 320) under an untransformed parent.
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(win);
  setPosition(Vec2(win.width / 2, win.height / 2));
  return true;
}

void Menu::onEnter() {
  Node::onEnter();
  trackedTouch_ = -1;
}

void Menu::onExit() {
  if (MenuItem* item = selectedItem_.get()) item->unselected();
  selectedItem_.reset();
  trackedTouch_ = -1;
  Node::onExit();
}

MenuItem* Menu::itemForTouch(Touch* touch) {
  const Vec2 p = convertToNodeSpace(touch->getLocation());
  const auto& children = getChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {  // topmost first
    auto* item = dynamic_cast<MenuItem*>(*it);
    if (item && item->takesTouches() && item->rect().containsPoint(p)) return item;
  }
  return nullptr;
}

bool Menu::takesTouches() const {
  if (!enabled_ || !isRunning() || !isVisibleInTree()) return false;
  // Scaled to nothing (on its own or through an ancestor): no item is on screen.
  const AffineTransform world = nodeToWorldTransform();
  // itemForTouch() inverts this transform, which needs a nonzero determinant; a horizontal scale
  // of 0 makes it 0. NaN compares unequal to 0, hence the isfinite test.
  const float det = world.a * world.d - world.b * world.c;
  return det != 0 && std::isfinite(det);
}

bool Menu::touchBegan(Touch* touch) {
  // While one touch is tracked, a second finger is refused.
  if (!touch || trackedTouch_ != -1 || !takesTouches()) return false;
  MenuItem* item = itemForTouch(touch);
  if (!item) return false;
  selectedItem_ = item;
  trackedTouch_ = touch->getId();
  item->selected();
  return true;
}

void Menu::touchMoved(Touch* touch) {
  if (!touch || touch->getId() != trackedTouch_) return;
  MenuItem* item = itemForTouch(touch);
  MenuItem* current = selectedItem_.get();
  if (item == current) return;
  if (current) current->unselected();
  // Off the items this becomes null, but the touch stays claimed, so sliding back selects again.
  selectedItem_ = item;
  if (item) item->selected();
}

void Menu::touchEnded(Touch* touch) {
  if (!touch || touch->getId() != trackedTouch_) return;
  // The press is cleared before the callback runs, because the callback may remove this menu. The
  // local reference keeps the item alive, and no menu member is used after activate().
  trackedTouch_ = -1;
  RefPtr<MenuItem> item(selectedItem_.get());
  selectedItem_.reset();
  if (!item) return;
  item->unselected();
  if (itemForTouch(touch) == item.get()) item->activate();
}

void Menu::touchCancelled(Touch* touch) {
  if (!touch || touch->getId() != trackedTouch_) return;
  trackedTouch_ = -1;
  if (MenuItem* item = selectedItem_.get()) item->unselected();
  selectedItem_.reset();
}

}  // namespace reef
