/*
 * Drives one ring sprite that stays attached to the layer and is shown or hidden through its
 * opacity and position. RoundHint runs two actions on it side by side, a delayed appearance and an
 * endless pulse, and HideRoundHint ends both.
 */
#include "components/HintAnimation.h"

#include "app/scene_base.h"
#include "components/touch_record.h"
#include "engine/actions/action.h"

using namespace reef;

namespace {
// Rest state of the ring: small, transparent, far outside the canvas.
constexpr float kRestScale = 0.8f;
}  // namespace

HintAnimation* HintAnimation::create() { return createLayer<HintAnimation>(); }

bool HintAnimation::init() {
  if (!Layer::init()) return false;
  setTouchEnabled(true);
  // When the sprite cannot be created, init still succeeds and hintRing stays null, which turns
  // both hint methods into no-ops.
  hintRing = Sprite::create("Indication2.png");
  if (hintRing) {
    hintRing->setScale(kRestScale);
    hintRing->setOpacity(0);
    hintRing->setPosition(Vec2(1000000, 1000000));
    addChild(hintRing);
  }
  return true;
}

void HintAnimation::onTouchesBegan(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }
void HintAnimation::onTouchesMoved(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }
void HintAnimation::onTouchesEnded(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }

void HintAnimation::RoundHint(Vec2 point, float delay) {
  if (!hintRing) return;
  Sprite* ring = hintRing;
  ring->setScale(kRestScale);
  // Without this, a second call would leave two endless pulses fighting over the scale.
  ring->stopAllActions();
  ring->setLocalZOrder(100000);

  // Appear after the delay; the pulse below runs from the start, unseen.
  std::vector<FiniteTimeAction*> appear;
  if (delay > 0) appear.push_back(DelayTime::create(delay));
  appear.push_back(FadeTo::create(0.01f, 255));
  appear.push_back(CallFunc::create([ring] { ring->setScale(kRestScale); }));
  ring->runAction(Sequence::create(appear));

  ring->setRotation(0);
  ring->setVisible(true);
  ring->setPosition(point);

  // One cycle lasts 1.02 s and ends at the scale it started from, so the repeat shows no jump.
  ring->runAction(RepeatForever::create(Sequence::create(
      {ScaleTo::create(0.5f, 0.3f), DelayTime::create(0.01f), ScaleTo::create(0.5f, kRestScale),
       DelayTime::create(0.01f)})));
}

void HintAnimation::HideRoundHint() {
  if (!hintRing) return;
  // Must stop the appearance too: a fade still waiting on its delay would make the ring opaque
  // again after hiding.
  hintRing->stopAllActions();
  hintRing->setPosition(Vec2(10000, 100000));
  hintRing->setOpacity(0);
}
