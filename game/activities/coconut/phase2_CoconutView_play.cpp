// Play of activity 2: carrying the coconut to the mouth, the drink, the thought
// bubbles with the hand, and the visits to the fish friends.
#include <string>
#include <utility>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"
#include "phase2_CoconutView.h"

using namespace reef;

namespace {

// Runs as a loop of touches and delayed callbacks: playStep holds what is wanted now, popupNo
// which bubble DisplayPopup opens next. Touches are tested against areaTable(), built anew from
// the current state, so a changed flag counts at the next test. A coconut brought to the mouth
// starts DrinkAnimation, which moves playStep to a friend and schedules that friend's bubble.
// Tapping the friend in turn moves playStep on and calls FishAction1, which schedules the visit
// and the next coconut bubble. The delays in these methods are matched to one another by hand, so
// change them together.
bool shown(const Node* n) { return n && n->isVisible(); }

}  // namespace

// --- touches ---------------------------------------------------------------

AreaTable phase2_CoconutView::areaTable() const {
  // A node that is null or hidden switches its own area off through shown(), and the mouth is on
  // only during a drag, so a plain tap there cannot start a drink.
  AreaTable t;
  // The coconut is picked up only while it lies pulsing and is wanted.
  t.addNode(kCoconut, "coconut", coconutSprite,
            shown(coconutSprite) && coconutSprite->getNumberOfRunningActions() > 0 && canPickCoconut &&
                (playStep == PlayStep::FirstCoconut || playStep == PlayStep::SecondCoconut ||
                 playStep == PlayStep::ThirdCoconut));
  // The friends answer every tap while they are there.
  t.addNode(kJellyFish, "jelly fish", jellyFish, shown(jellyFish));
  t.addNode(kFish, "fish", fish, shown(fish));
  t.addNode(kPufferFish, "puffer fish", pufferFish, shown(pufferFish));
  // The carried coconut's box meets the mouth.
  t.add(kMouth, reef::TouchArea::drop("mouth", drinkTarget, carriedBox(dragCoconutSprite, kCarryLift)),
        isDragging && dragCoconutSprite);
  return t;
}

void phase2_CoconutView::onTouchesBegan(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;

  // 1. Picking the coconut up.
  if (areaTable().takes(kCoconut, touchPoint)) {
    playSound("tap button.mp3");
    isBusy = true;
    // Stays false until the coconut is let go away from the mouth or DisplayPopup opens the
    // coconut bubble again, so one coconut cannot be picked up twice.
    canPickCoconut = false;
    isDragging = true;
    coconutSprite->setVisible(false);
    if (dragCoconutSprite) {
      dragCoconutSprite->setPosition(touchPoint + kCarryLift);
      dragCoconutSprite->setVisible(true);
    }
    if (indicatorSprite) indicatorSprite->setVisible(true);
    if (handSprite) handSprite->setVisible(false);
    carryWith(touches);
  }

  // 2..4. The friends, each tested on the same point.
  tapFriend({kJellyFish, jellyFish, PlayStep::JellyFish, CoconutPopup::JellyFish,
             &phase2_CoconutView::Fish1_MoveAnimation});
  tapFriend({kFish, fish, PlayStep::Fish, CoconutPopup::Fish, &phase2_CoconutView::Fish2_MoveAnimation});
  tapFriend({kPufferFish, pufferFish, PlayStep::PufferFish, CoconutPopup::PufferFish,
             &phase2_CoconutView::Fish3_MoveAnimation});
}

// Handles one friend for the current touch point. In turn means both that playStep matches and
// that the bubble is open: DrinkAnimation moves playStep 9 s before the bubble appears, and a tap
// in that gap still gets the out-of-turn reaction.
void phase2_CoconutView::tapFriend(const FriendTap& f) {
  if (!areaTable().takes(f.area, touchPoint)) return;

  fishTapCount += 1;
  // Only the fifth tap in a row triggers this; later ones do not, until an in-turn tap sets the
  // count back to 0.
  if (fishTapCount == 5 && sadOnTapsEnabled) idleCounter = 20;  // sad at the next tick
  playSound("tap button.mp3");

  if (playStep == f.wantedStep && isPopupOpen(number(f.bubble))) {
    fishTapCount = 0;
    idleCounter = 0;
    // FishAction1 picks the visit from the new step, so this must come before the call. For
    // example, a wanted JellyFish (2) becomes SecondCoconut (3), which FishAction1 reads as the
    // jelly fish visit.
    playStep = after(f.wantedStep);
    fishSoundReady = false;
    if (handSprite) handSprite->setVisible(false);
    // No null test is needed, because isPopupOpen has just found this bubble. It is closed by
    // visibility alone; its scale stays as it was.
    popupSprites[number(f.bubble)]->setVisible(false);
    FishAction1();
    if (f.node == jellyFish) darlingPending = 1;
    if (f.node == fish) sadOnTapsEnabled = false;
    // The 5 s equal the swim time in FishAction1, so the greeting comes as the mermaid appears
    // beside her friend.
    scheduleOnce(&phase2_CoconutView::Fish_Sound, 5.0f);
    return;
  }

  (this->*f.react)();
  // The flag limits the chime to one in 3 s when the child taps friends quickly; the reaction
  // itself is not held back by it.
  if (fishSoundReady) {
    fishSoundReady = false;
    playSound("after any activity.mp3");
    scheduleOnce(&phase2_CoconutView::FishEnableSound, 3.0f);
  }
}

void phase2_CoconutView::onTouchesMoved(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  if (!isDragging || !followCarrier(touches)) return;

  if (dragCoconutSprite) dragCoconutSprite->setPosition(touchPoint + kCarryLift);
  if (SettingPanel* panel = Settingphase2.get()) panel->HideSettingPanel();

  if (!areaTable().takes(kMouth, touchPoint)) return;
  idleCounter = 0;
  canPickCoconut = false;
  // Cleared before the finger lifts, so onTouchesEnded returns early and does not put the drunk
  // coconut back on the sand. isBusy stays true until IdelAnimation, 2.5 s later.
  isDragging = false;
  dragCoconutSprite->setVisible(false);
  if (popupSprites[1]) popupSprites[1]->setVisible(false);
  if (indicatorSprite) indicatorSprite->setVisible(false);
  if (SettingPanel* panel = Settingphase2.get()) panel->ShowSettingPanel();
  // Ends the pulse. It must come before DrinkAnimation, which gives the same sprite a delayed
  // Show; stopping the actions afterwards would remove that too and the coconut would stay hidden.
  if (coconutSprite) coconutSprite->stopAllActions();
  DrinkAnimation();
}

void phase2_CoconutView::onTouchesEnded(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  if (!isDragging || !followCarrier(touches)) return;

  // Let go anywhere but the mouth: back on the sand, still pulsing, pickable.
  if (indicatorSprite) indicatorSprite->setVisible(false);
  isBusy = false;
  if (SettingPanel* panel = Settingphase2.get()) panel->ShowSettingPanel();
  canPickCoconut = true;
  isDragging = false;
  if (coconutSprite) coconutSprite->setVisible(true);
  if (dragCoconutSprite) {
    dragCoconutSprite->setVisible(false);
    dragCoconutSprite->setPosition(10000, 10000);
  }
  if (handSprite) handSprite->setVisible(true);
}

// --- drinking --------------------------------------------------------------

void phase2_CoconutView::DrinkAnimation() {
  if (mermaid) mermaid->setAnimation(1, "P_2_Drinking", false);
  scheduleOnce(&phase2_CoconutView::IdelAnimation, 2.5f);

  if (playStep == PlayStep::FirstCoconut) {
    playStep = PlayStep::JellyFish;
    popupNo = CoconutPopup::JellyFish;
  } else if (playStep == PlayStep::SecondCoconut) {
    playStep = PlayStep::Fish;
    popupNo = CoconutPopup::Fish;
  } else if (playStep == PlayStep::ThirdCoconut) {
    playStep = PlayStep::PufferFish;
    popupNo = CoconutPopup::PufferFish;
  }

  playSound("IT'S VERY TASTY .mp3");
  playSound("drink.mp3");
  scheduleOnce(&phase2_CoconutView::Drink_SFX, 2.2f);

  if (ParticleSetup* particles = Particalphase2.get()) {
    // The point lies 270 above the mermaid's position. Without a mermaid her home spot stands in:
    // (271, 256) + (0, 270) gives (271, 526).
    const Vec2 at = (mermaid ? mermaid->getPosition() : Vec2(271, 256)) + Vec2(0, 270);
    particles->ResetParticle(false, at, 4.5f);
  }
  // The coconut comes back without its pulse, and canPickCoconut is still false, so it lies there
  // untouchable until its bubble opens again.
  if (coconutSprite) coconutSprite->runAction(Sequence::create({DelayTime::create(4.5f), Show::create()}));

  scheduleOnce(&phase2_CoconutView::DisplayPopup, 9.0f);
  scheduleOnce(&phase2_CoconutView::Appri_Sound, 4.5f);
}

void phase2_CoconutView::IdelAnimation(float) {
  isBusy = false;
  if (mermaid) mermaid->addAnimation(1, "P_2_Idle", true);
}

void phase2_CoconutView::Drink_SFX(float) { playSound("drink.mp3"); }

void phase2_CoconutView::Appri_Sound(float) {
  static const char* const praises[] = {"SO FRESH .mp3", "VERY FRESH .mp3", "I LOVED IT .mp3"};
  playSound(praises[randomU32() % 3]);
}

// --- thought bubbles -------------------------------------------------------

bool phase2_CoconutView::isPopupOpen(int n) const {
  // A number outside 1..4 or a bubble that did not load counts as closed, so callers need no range
  // check of their own.
  const Sprite* bubble = (n >= 1 && n <= 4) ? popupSprites[n] : nullptr;
  return bubble && bubble->isVisible() && bubble->getScaleX() > 0;
}

namespace {
// Tag of the pointing hand's endless bob.
constexpr int kHandBobTag = 0x0B0B;
}  // namespace

void phase2_CoconutView::DisplayPopup(float) {
  // popupNo indexes popupSprites and, less 2, the friends table below, so values outside 1..4 must
  // stop here.
  if (popupNo < CoconutPopup::Coconut || popupNo > CoconutPopup::PufferFish) return;
  playSound("thinking pop up.mp3");
  if (Sprite* bubble = popupSprites[number(popupNo)]) {
    bubble->runAction(ScaleTo::create(0.1f, 1, 1));
    bubble->setVisible(true);
  }

  switch (popupNo) {
    case CoconutPopup::Coconut:
      // Together with the pulse started below, this makes the coconut's area in areaTable()
      // active; either one alone is not enough.
      canPickCoconut = true;
      if (handSprite) {
        handSprite->setPosition(192, 370);
        handSprite->setVisible(true);
        // The bob moves by deltas, so it carries over when the hand is placed at
        // a friend. One bob at a time: a bob left running by an earlier opening
        // would add to the new one and the swing would grow every cycle.
        handSprite->stopActionByTag(kHandBobTag);
        Action* bob = RepeatForever::create(
            Sequence::create({MoveBy::create(0.3f, Vec2(5, 10)), MoveBy::create(0.3f, Vec2(-5, -10))}));
        bob->setTag(kHandBobTag);
        handSprite->runAction(bob);
      }
      if (coconutSprite) {
        coconutSprite->runAction(
            RepeatForever::create(Sequence::create({ScaleTo::create(1, 0.9f), ScaleTo::create(1, 1)})));
      }
      break;
    default: {
      // The hand points down at the friend of bubble 2, 3 or 4 from above it.
      const std::pair<SkeletonNode*, float> friends[3] = {{jellyFish, 270}, {fish, 200}, {pufferFish, 200}};
      // JellyFish (2) maps to entry 0 and PufferFish (4) to entry 2, so the table must keep the
      // order of the enum.
      const auto& [friendNode, height] = friends[number(popupNo) - number(CoconutPopup::JellyFish)];
      if (handSprite && friendNode) {
        handSprite->setPosition(friendNode->getPosition() + Vec2(0, height));
        handSprite->setVisible(true);
      }
      break;
    }
  }
}

// --- visits ----------------------------------------------------------------

void phase2_CoconutView::FishAction1() {
  struct Visit {
    SkeletonNode* friendNode;
    Vec2 swimStart;
    Vec2 swimOffset;  ///< Swim target relative to the friend.
    void (phase2_CoconutView::*withGirl)(float);
    Vec2 bubblesAt;
    Vec2 particleOffset;  ///< Burst point relative to the friend.
    float particleDelay;
    float popupDelay;
  };
  Visit v;
  if (playStep == PlayStep::SecondCoconut) {
    v = {jellyFish, {-200, 100}, {-350, 100}, &phase2_CoconutView::Fish3WithGirl, {736, 292}, {0, 100}, 10, 12};
  } else if (playStep == PlayStep::ThirdCoconut) {
    v = {fish, {1200, -300}, {280, -250}, &phase2_CoconutView::Fish1WithGirl, {542, 505}, {0, 0}, 10, 12};
  } else if (playStep == PlayStep::PufferFishVisit) {
    v = {pufferFish, {300, -300}, {-100, -200}, &phase2_CoconutView::Fish2WithGirl, {813, 549}, {0, 0}, 9, 18};
  } else {
    return;
  }
  const Vec2 friendAt = v.friendNode ? v.friendNode->getPosition() : Vec2();

  if (playStep == PlayStep::PufferFishVisit) {
    // The puffer fish closes the cycle; the first one also completes the level.
    playStep = PlayStep::FirstCoconut;
    if (!levelCompleteScheduled) {
      levelCompleteScheduled = true;
      // 12 s is after the mermaid's return at 9.2 s and before the coconut bubble of this visit at
      // 18 s.
      scheduleOnce(&phase2_CoconutView::Level_complete, 12.0f);
    }
  }

  idleCounter = 0;
  if (mermaid) mermaid->setVisible(false);

  if (swimSprite) {
    // The jelly fish visit keeps whatever flip and turn the last visit left.
    if (v.friendNode == fish) {
      swimSprite->setFlipX(true);
      swimSprite->setRotation(40);
    } else if (v.friendNode == pufferFish) {
      swimSprite->setFlipX(false);
      swimSprite->setRotation(-40);
    }
    swimSprite->setPosition(v.swimStart);
    swimSprite->setVisible(true);
    // The 5 s must equal the delay of v.withGirl below, or the swimmer and the mermaid would both
    // be seen, or neither.
    swimSprite->runAction(Sequence::create({MoveTo::create(5, friendAt + v.swimOffset), Hide::create()}));
  }

  scheduleOnce(v.withGirl, 5.0f);

  if (v.friendNode) {
    // 5 s + 4.2 s = 9.2 s, the same moment at which the mermaid goes home and the bubbles burst.
    v.friendNode->runAction(
        Sequence::create({DelayTime::create(5), Hide::create(), DelayTime::create(4.2f), Show::create()}));
  }
  if (mermaid) {
    mermaid->runAction(Sequence::create({DelayTime::create(9.2f), CallFunc::create([this] {
                                           mermaid->setPosition(271, 256);
                                           // The negative x scale mirrors her, so withFriend has
                                           // to set both position and scale again for each visit.
                                           mermaid->setScale(-0.6f, 0.6f);
                                         }),
                                         Show::create()}));
  }

  // DrinkAnimation left a friend's number here; the DisplayPopup scheduled below must find the
  // coconut instead.
  popupNo = CoconutPopup::Coconut;
  if (fishBubbles) fishBubbles->setPosition(v.bubblesAt);
  swimSoundId = Audio::instance().playEffect("swim.mp3");
  // The burst must run before the stop, though both wait 9.2 s: resetSystem starts the emitter
  // again, so in the other order it would keep emitting.
  scheduleOnce(&phase2_CoconutView::FishBubbleParticle, 9.2f);
  scheduleOnce(&phase2_CoconutView::FishBubbleParticleStop, 9.2f);

  if (ParticleSetup* particles = Particalphase2.get()) {
    particles->ResetParticle(false, friendAt + v.particleOffset, v.particleDelay);
  }

  scheduleOnce(&phase2_CoconutView::DisplayPopup, v.popupDelay);
  scheduleOnce(&phase2_CoconutView::FishEnableSound, 14.0f);
  scheduleOnce(&phase2_CoconutView::setEnableRightActivity, 14.0f);
}

namespace {

/// The mermaid beside her friend: one animation set, the same three times
/// more, a happy blink, then idle.
void withFriend(SkeletonNode* mermaid, Vec2 at, float scaleX, const char* anim, bool loopFirst) {
  // setAnimation replaces whatever plays on track 1 and the rest queue behind it. The closing idle
  // does not loop; FishBubbleParticleStop sets the looping one at the end of the visit.
  if (!mermaid) return;
  mermaid->setPosition(at);
  mermaid->setScale(scaleX, 0.55f);
  mermaid->setAnimation(1, anim, loopFirst);
  for (int i = 0; i < 3; ++i) mermaid->addAnimation(1, anim, false);
  mermaid->addAnimation(1, "P_2_Happy_EB", false);
  mermaid->addAnimation(1, "P_2_Idle", false);
  mermaid->setVisible(true);
}

}  // namespace

void phase2_CoconutView::Fish1WithGirl(float) {
  // Restarting the idle tick puts its first call a full 4 s after the mermaid arrives, wherever
  // the old timer stood. The other two WithGirl methods do the same.
  unschedule(&phase2_CoconutView::CounterAnimation);
  schedule(&phase2_CoconutView::CounterAnimation, 4.0f, kRepeatForever, 4.0f);
  withFriend(mermaid, Vec2(530, 350), 0.55f, "P_2_With_Fish1", false);
}

void phase2_CoconutView::Fish2WithGirl(float) {
  unschedule(&phase2_CoconutView::CounterAnimation);
  schedule(&phase2_CoconutView::CounterAnimation, 4.0f, kRepeatForever, 4.0f);
  withFriend(mermaid, Vec2(860, 420), -0.55f, "P_2_With_Fish2", true);
}

void phase2_CoconutView::Fish3WithGirl(float) {
  unschedule(&phase2_CoconutView::CounterAnimation);
  schedule(&phase2_CoconutView::CounterAnimation, 4.0f, kRepeatForever, 4.0f);
  withFriend(mermaid, Vec2(680, 100), 0.55f, "P_2_With_Jelly", true);
}

void phase2_CoconutView::Fish_Sound(float) {
  // tapFriend sets 1 for the jelly fish, and the change to 2 uses it up, so the fish and the
  // puffer fish get the other line.
  if (darlingPending == 1) {
    darlingPending = 2;
    playSound("AW YOU ARE MY DARLING .mp3");
  } else {
    playSound("HELLO CUTIE PIE .mp3");
  }
}

void phase2_CoconutView::FishBubbleParticle(float) {
  if (fishBubbles) fishBubbles->resetSystem();
  // swimSoundId comes from the playEffect call in FishAction1, so the swim sound is cut 9.2 s into
  // the visit.
  Audio::instance().stopEffect(swimSoundId);
}

void phase2_CoconutView::FishBubbleParticleStop(float) {
  if (mermaid) mermaid->setAnimation(1, "P_2_Idle", true);
  if (fishBubbles) fishBubbles->stopSystem();
  playSound("after any activity.mp3");
}
