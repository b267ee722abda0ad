/*
 * Gives screens their touch areas, view scaling, finger tracking and the activities' exit. Scaling
 * starts from the global ScalePixels: currentScaleTarget turns it into an anchor and a height,
 * which ScaleMyView_Init sets directly and ScaleMyView animates when IsScaleWithAnimation is
 * raised. Touches are converted to layer space, and a picked-up item follows the finger stored by
 * carryWith until that finger lifts.
 */
#include "app/scene_base.h"

#include <algorithm>

#include "app/globals.h"
#include "app/transition_round_fade.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/runtime/director.h"
#include "engine/runtime/transition.h"
#include "menus/LevelScreen.h"

namespace {

// Tag of the running view-scaling animation, so a newer value replaces it.
constexpr int kScaleActionTag = 0x5CA1E;

// The applied height stays within 10 % .. 100 % of the screen: a height of 0
// would make the layer's transform singular (touches could not be converted),
// and values far outside that range would leave nothing usable on screen.
constexpr float kMinPercent = 10.0f;
constexpr float kMaxPercent = 100.0f;

struct ScaleTarget {
  reef::Vec2 anchor;
  float scaleY;
};

// The sign picks the edge and the magnitude the height: -75 gives the bottom edge and 0.75, 150
// gives the top edge and 1.0, and 0 gives the top edge and 0.1.
ScaleTarget currentScaleTarget() {
  float p = ScalePixels;
  reef::Vec2 anchor(0.5f, 1.0f);  // top edge fixed
  if (ScalePixels < 0) {
    anchor = reef::Vec2(0.5f, 0.0f);  // bottom edge fixed
    p = -ScalePixels;
  }
  return {anchor, std::clamp(p, kMinPercent, kMaxPercent) / 100.0f};
}

}  // namespace

void AreaTable::add(int id, reef::TouchArea area, bool live) { rows_.push_back({id, area, live, nullptr}); }

void AreaTable::addNode(int id, const char* name, const reef::Node* node, bool live) {
  // The empty rectangle is a placeholder that areaOf replaces with the node's box.
  rows_.push_back({id, reef::TouchArea::touch(name, reef::Rect()), live && node, node});
}

// Works on a copy, so the stored row keeps its own rectangle. The node pointer is not owned: a
// table must not be used after its nodes are gone.
reef::TouchArea AreaTable::areaOf(const Row& row) {
  reef::TouchArea a = row.area;
  if (row.node) a.rect = row.node->getBoundingBox();
  return a;
}

bool AreaTable::takes(int id, reef::Vec2 p) const {
  const Row* row = find(id);
  return row && row->live && areaOf(*row).accepts(p);
}

reef::TouchArea AreaTable::area(int id) const {
  const Row* row = find(id);
  return row ? areaOf(*row) : reef::TouchArea();
}

bool AreaTable::isLive(int id) const {
  const Row* row = find(id);
  return row && row->live;
}

// With duplicate ids the first row answers, although live() still lists every live one. The
// pointer is good only until another row is added.
const AreaTable::Row* AreaTable::find(int id) const {
  for (const Row& row : rows_)
    if (row.id == id) return &row;
  return nullptr;
}

std::vector<reef::TouchArea> AreaTable::live() const {
  std::vector<reef::TouchArea> out;
  for (const Row& row : rows_)
    if (row.live) out.push_back(areaOf(row));
  return out;
}

reef::Rect carriedBox(const reef::Node* node, reef::Vec2 offset) {
  if (!node) return reef::Rect();
  const reef::Rect box = node->getBoundingBox();
  // A box at (100, 200) of a node at (120, 230) with offset (5, 5) starts at (-15, -25) from the
  // touch point.
  const reef::Vec2 at = box.origin - node->getPosition() + offset;
  return reef::Rect(at.x, at.y, box.size.width, box.size.height);
}

void GameLayer::ScaleMyView_Init() {
  const ScaleTarget target = currentScaleTarget();
  setAnchorPoint(target.anchor);
  setScaleY(target.scaleY);
  // The value is now applied, so a scheduled ScaleMyView must not animate to it again.
  IsScaleWithAnimation = false;
}

void GameLayer::ScaleMyView(float /*dt*/) {
  if (!IsScaleWithAnimation) return;
  // While a transition takes this scene away, the incoming scene checks too;
  // leave the new value to it, or the screen that stays would keep its old
  // height.
  if (const auto* transition = dynamic_cast<const reef::TransitionScene*>(
          reef::Director::instance().getRunningScene());
      transition && getParent() && transition->getOutScene() == getParent())
    return;
  const ScaleTarget target = currentScaleTarget();
  // The anchor jumps at once and just the height is animated. The older animation is stopped
  // first, or both would write the scale.
  setAnchorPoint(target.anchor);
  stopActionByTag(kScaleActionTag);
  reef::Action* scale = reef::ScaleTo::create(0.5f, 1.0f, target.scaleY);
  scale->setTag(kScaleActionTag);
  runAction(scale);
  // Without this the next frame would restart the animation, and so would each one after it.
  IsScaleWithAnimation = false;
}

void GameLayer::scheduleScaleMyView() { schedule(&GameLayer::ScaleMyView, 0.0f); }

namespace {
reef::Vec2 layerPointOf(const reef::Layer* layer, const reef::Touch* touch) {
  return layer->convertToNodeSpace(reef::Director::instance().convertToGL(touch->getLocationInView()));
}
}  // namespace

bool GameLayer::updateTouchPoint(const reef::TouchSet& touches) {
  // On false touchPoint keeps its previous value.
  if (touches.empty() || !touches.front()) return false;
  touchPoint = layerPointOf(this, touches.front());
  return true;
}

void GameLayer::carryWith(const reef::TouchSet& touches) {
  // An empty set clears the carrier, after which followCarrier accepts any set.
  carrier_ = reef::RefPtr<reef::Touch>(touches.empty() ? nullptr : touches.front());
}

bool GameLayer::followCarrier(const reef::TouchSet& touches) {
  // Returns before touchPoint is written, so a caller in the no-carrier case must have updated it
  // by other means.
  if (!carrier_ || !carrier_->isDown()) return true;
  for (reef::Touch* t : touches) {
    // Compared by address, which is reliable because carrier_ holds a reference and the object
    // cannot be freed and its address reused.
    if (t != carrier_.get()) continue;
    touchPoint = layerPointOf(this, t);
    return true;
  }
  return false;
}

void GameLayer::watchCarrierLift(std::function<void()> then) {
  static const reef::TimerKey kKey{nullptr, "carrier lift"};
  reef::TimerKey key = kKey;
  // The key joins this layer with a fixed name, so the callback's unschedule finds this very
  // timer.
  key.target = this;
  // A separate reference keeps the wait on this finger even if carryWith names another one
  // meanwhile.
  reef::RefPtr<reef::Touch> finger = carrier_;
  schedule(
      [this, key, finger, then](float) {
        if (finger && finger->isDown()) return;
        const std::function<void()> run = then;  // the timer goes with the unschedule
        unschedule(key);
        run();
      },
      key, 0.0f, reef::kRepeatForever, 0.0f);
}

void ActivityLayer::onKeyBack() { exitToLevelSelection(); }

void ActivityLayer::stopForLeaving() { stopCallbacks(); }

void ActivityLayer::exitToLevelSelection() {
  // Input goes off first so that another key press or touch does not start the exit again during
  // the fade.
  setKeypadEnabled(false);
  setTouchEnabled(false);
  // Callbacks stop before the effects do; in the other order a late callback could start a sound
  // after the silence.
  stopForLeaving();
  reef::Audio::instance().stopAllEffects();
  replaceWithRoundFade(LevelScreen::scene());
}
