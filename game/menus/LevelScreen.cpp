/*
 * Builds a carousel of six cards and turns taps on it into a slide or a change of scene. The
 * chosen card is kept in the global whichLevel, so it outlasts the screen: init lays the cards out
 * from it on later visits, slideBy moves it together with currentCard, and callFunction opens the
 * scene it names. Touches are tested against areaTable, rebuilt from the sprites' present boxes,
 * opacity and running actions. A home or card tap locks touches and sets nextAction, and a timer
 * then runs callFunction; the back key leaves at once.
 */
#include "LevelScreen.h"

#include <algorithm>
#include <string>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "app/host_bridge.h"
#include "app/transition_round_fade.h"
#include "components/ParticleSetup.h"
#include "components/screen_components.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/scene/particle_system.h"
#include "menus/MainScreen.h"
#include "menus/activity_scenes.h"

using namespace reef;

namespace {
constexpr float kCardY = 435;
constexpr uint8_t kDimmed = 150;

// Move and scale run together for 0.5 s, inside the 0.6 s for which slideBy keeps the arrows
// blocked, so the next slide starts from cards at rest.
Spawn* slide(Vec2 to, float scale) {
  return Spawn::create({MoveTo::create(0.5f, to), ScaleTo::create(0.5f, scale)});
}
}  // namespace

Scene* LevelScreen::scene() { return sceneWith<LevelScreen>(); }
LevelScreen* LevelScreen::create() { return createLayer<LevelScreen>(); }

// The comparison is strict: an arrow at exactly 150 is off, and so is a null one.
bool LevelScreen::isArrowActive(const Node* arrow) { return arrow && arrow->getOpacity() > kDimmed; }

bool LevelScreen::init() {
  if (!GameLayer::init()) return false;

  scheduleScaleMyView();
  ScaleMyView_Init();
  setKeypadEnabled(true);
  scheduleOnce(&LevelScreen::setKeyPadTouch, 2.0f);

  addComponent(this, ParticalOBJLvel, 1000);
  scheduleOnce(&LevelScreen::AddDisplay, 1.0f);

  addSprite(this, "LS_bg.png", Vec2(512, 384), 1);
  if (ParticleSystem* bubbles = ParticleSystem::create("p4WaterBubble.plist")) {
    bubbles->setPosition(Vec2(512, 0));
    bubbles->setScale(1);
    addChild(bubbles, 1);
  }

  homeButton = addSprite(this, "Setting_previous-button.png", Vec2(-200, 709), 2);
  homeButton->setScale(1.1f);
  homeButton->runAction(EaseBackOut(MoveTo::create(1.0f, Vec2(60, 705))));
  homeButton->runAction(RepeatForever::create(
      Sequence::create({DelayTime::create(2.0f), ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.1f)})));

  prevArrow = addSprite(this, "LS_prev.png", Vec2(70, 420), 25);
  nextArrow = addSprite(this, "LS_next.png", Vec2(958, 420), 25);
  for (Sprite* arrow : {prevArrow, nextArrow}) {
    arrow->setScale(1.1f);
    arrow->setVisible(false);
  }

  for (int i = 1; i <= 6; ++i) {
    levelCards[i] = addSprite(this, numbered("LS_level%d.png", i), Vec2(-500, kCardY), 10 - i);
    levelCards[i]->setScale(0.8f);
  }

  if (isScroolFirstTime) {
    whichLevel = 1;
    currentCard = 1;
    isScroolFirstTime = false;
    for (Sprite* arrow : {prevArrow, nextArrow})
      if (arrow) arrow->runAction(Sequence::create({DelayTime::create(2.0f), Show::create()}));
    scheduleOnce(&LevelScreen::touchOnOff, 2.0f);
    // The cards fly through the middle one after another, card 6 first;
    // card 1 stays in the middle.
    for (int n = 6; n >= 1; --n) {
      Sprite* card = levelCards[n];
      if (!card) continue;
      std::vector<FiniteTimeAction*> steps;
      // Card 6 starts at once, card 5 at 0.3 s and card 1 at 1.5 s, so each sets off as the one
      // before reaches the middle. Card 1 arrives at 1.8 s, before touches open at 2 s.
      if (n < 6) steps.push_back(DelayTime::create((6 - n) * 0.3f));
      steps.push_back(Spawn::create({MoveTo::create(0.3f, Vec2(512, kCardY)), ScaleTo::create(0.3f, 1.0f)}));
      if (n != 1)
        steps.push_back(
            Spawn::create({MoveTo::create(0.3f, Vec2(1474, kCardY)), ScaleTo::create(0.3f, 0.8f)}));
      card->runAction(Sequence::create(steps));
    }
  } else {
    scheduleOnce(&LevelScreen::touchOnOff, 1.0f);
    for (Sprite* arrow : {prevArrow, nextArrow})
      if (arrow) arrow->setVisible(true);
    currentCard = whichLevel;
    for (int i = 1; i <= 6; ++i) {
      Sprite* card = levelCards[i];
      if (!card) continue;
      if (i < whichLevel) {
        card->setScale(0.8f);
        card->setPosition(Vec2(-400, kCardY));
      } else if (i > whichLevel) {
        card->setScale(0.8f);
        card->setPosition(Vec2(1424, kCardY));
      } else {
        card->setScale(1.0f);
        card->setPosition(Vec2(512, kCardY));
        card->setLocalZOrder(21);
        // Cards 1 and 6 have one neighbour; the checks on whichLevel after this branch raise it,
        // on the first visit too.
        if (i != 1 && i != 6) {
          if (levelCards[i - 1]) levelCards[i - 1]->setLocalZOrder(20);
          if (levelCards[i + 1]) levelCards[i + 1]->setLocalZOrder(20);
        }
      }
    }
  }

  // An arrow that would lead past the end starts dimmed. This keeps currentCard within 1..6, since
  // slideBy checks no bounds before stepping.
  if (whichLevel == 1) {
    if (levelCards[2]) levelCards[2]->setLocalZOrder(20);
    if (prevArrow) prevArrow->setOpacity(kDimmed);
    if (nextArrow) nextArrow->setOpacity(255);
  }
  if (whichLevel == 6) {
    if (levelCards[5]) levelCards[5]->setLocalZOrder(20);
    if (nextArrow) nextArrow->setOpacity(kDimmed);
    if (prevArrow) prevArrow->setOpacity(255);
  }

  if (ParticleSystem* bubbles = ParticleSystem::create("Water_Bubble_Particle2.plist")) {
    bubbles->setScale(1);
    addChild(bubbles, 10000);
  }
  return true;
}

void LevelScreen::setKeyPadTouch(float /*dt*/) { setKeypadEnabled(true); }
void LevelScreen::touchOnOff(float /*dt*/) { setTouchEnabled(true); }
void LevelScreen::AddDisplay(float /*dt*/) { demoClass::ShowFullScreenAd(); }

void LevelScreen::callFunction(float /*dt*/) {
  if (nextAction == 2) {
    if (Scene* next = activityScene(whichLevel)) replaceWithRoundFade(next);
  } else if (nextAction == 3) {
    replaceWithRoundFade(MainScreen::scene());
  }
}

// A missing arrow counts as idle. Both are checked because slideBy puts its delay on the pressed
// arrow alone, yet the other must be blocked too.
bool LevelScreen::arrowsIdle() const {
  return (!nextArrow || nextArrow->getNumberOfRunningActions() == 0) &&
         (!prevArrow || prevArrow->getNumberOfRunningActions() == 0);
}

// Moves the strip one card on (+1, the next arrow) or back (-1, the previous
// arrow). The card leaving to the left and the one waiting on the right go
// further out on the way back.
void LevelScreen::slideBy(int direction) {
  const bool forward = direction > 0;
  Sprite* pressed = forward ? nextArrow : prevArrow;
  Sprite* other = forward ? prevArrow : nextArrow;
  Audio::instance().playEffect("Other button.mp3");
  pressed->runAction(Sequence::create({ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.2f, 1.1f)}));
  // Both counters step before any card is picked, so currentCard below already means the new
  // middle card. Forward from 2 makes it 3: card 2 goes to x -300, card 3 to 512 and card 4 to
  // 1424.
  currentCard += direction;
  whichLevel += direction;
  if (other) other->setOpacity(255);
  for (int i = 1; i <= 6; ++i)
    if (levelCards[i]) levelCards[i]->setLocalZOrder(4);
  // Gives null past either end: with card 1 in the middle card(0) is skipped, as is card(7) with
  // card 6.
  auto card = [this](int i) -> Sprite* { return (i >= 1 && i <= 6) ? levelCards[i] : nullptr; };
  if (Sprite* c = card(currentCard - 1)) c->setLocalZOrder(20);
  if (Sprite* c = card(currentCard)) c->setLocalZOrder(21);
  if (Sprite* c = card(currentCard + 1)) c->setLocalZOrder(20);
  // Keeps both arrows busy, and so blocked, for 0.6 s.
  pressed->runAction(DelayTime::create(0.6f));
  const float leftX = forward ? -300 : -500, rightX = forward ? 1424 : 1524;
  if (Sprite* c = card(currentCard - 1)) c->runAction(slide(Vec2(leftX, kCardY), 0.8f));
  if (Sprite* c = card(currentCard)) c->runAction(slide(Vec2(512, kCardY), 1.0f));
  if (Sprite* c = card(currentCard + 1)) c->runAction(slide(Vec2(rightX, kCardY), 0.8f));
  if (currentCard == (forward ? 6 : 1)) pressed->setOpacity(kDimmed);
}

AreaTable LevelScreen::areaTable() const {
  AreaTable t;
  const bool idle = arrowsIdle();
  t.addNode(kNext, "next", nextArrow, isArrowActive(nextArrow) && idle);
  t.addNode(kPrevious, "previous", prevArrow, isArrowActive(prevArrow) && idle);
  t.addNode(kHome, "home", homeButton, true);
  const char* const names[7] = {"", "card 1", "card 2", "card 3", "card 4", "card 5", "card 6"};
  for (int i = 1; i <= 6; ++i) {
    // The card's box cut to the strip; the strip's own edges do not count.
    const Sprite* card = levelCards[i];
    Rect box = card ? card->getBoundingBox() : Rect();
    // A box from x 700 to 900 is cut to 700..783, 83 wide. One from 800 to 1000 gives x0 800 and
    // x1 783, so the width is negative and the card is registered as not live.
    const float x0 = std::max(box.minX(), kStripLeft), x1 = std::min(box.maxX(), kStripRight);
    box = Rect(x0, box.minY(), x1 - x0, box.size.height);
    // Ids run from kCard for card 1 to kCard + 5 for card 6; kCard has to stay last in the enum so
    // they don't collide with the others.
    t.add(kCard + i - 1, TouchArea::touch(names[i], box), card && x1 > x0);
  }
  return t;
}

void LevelScreen::onTouchesBegan(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;

  // A slide started here leaves an action on the next arrow, so the table built afterwards has the
  // previous arrow off and one touch can't slide both ways.
  if (areaTable().takes(kNext, touchPoint)) slideBy(+1);

  // As the slide just started (or not) left the arrows.
  const AreaTable areas = areaTable();
  if (areas.takes(kPrevious, touchPoint)) {
    slideBy(-1);
  } else if (areas.takes(kHome, touchPoint)) {
    homeButton->runAction(Sequence::create({ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.1f)}));
    // Touches are shut off before the wait so a second tap can't change nextAction or whichLevel
    // while callFunction is pending.
    setTouchEnabled(false);
    setKeypadEnabled(false);
    demoClass::ZELPromotion_HideMoreButton();
    Audio::instance().playEffect("Other button.mp3");
    nextAction = 3;
    scheduleOnce(&LevelScreen::callFunction, 0.2f);
  }

  // Only the middle strip of the screen starts an activity.
  if (!(touchPoint.x > kStripLeft && touchPoint.x < kStripRight)) return;
  for (int i = 1; i <= 6; ++i) {
    Sprite* card = levelCards[i];
    if (!areas.takes(kCard + i - 1, touchPoint)) continue;
    demoClass::ZELPromotion_HideMoreButton();
    // A side card reaching into the strip can be picked too, so whichLevel comes from the tapped
    // card and may differ from currentCard.
    whichLevel = i;
    card->runAction(Sequence::create({ScaleTo::create(0.2f, 1.1f), ScaleTo::create(0.2f, 1.0f)}));
    if (ParticleSetup* particles = ParticalOBJLvel.get()) particles->ResetParticle(false, Vec2(524, 415), 0.1f);
    setTouchEnabled(false);
    nextAction = 2;
    scheduleOnce(&LevelScreen::callFunction, 1.0f);
    // Where boxes overlap, the lowest-numbered card under the touch wins.
    break;
  }
}

void LevelScreen::onTouchesMoved(const TouchSet& touches) { updateTouchPoint(touches); }
void LevelScreen::onTouchesEnded(const TouchSet& touches) { updateTouchPoint(touches); }

// The unscheduling also cancels the home button's 0.2 s wait, since both taps use the same
// callback.
void LevelScreen::onKeyBack() {
  // A chosen card waits 1 s before its own fade; the back key's fade takes
  // its place, so that only one transition ever runs.
  unschedule(&LevelScreen::callFunction);
  demoClass::ZELPromotion_HideMoreButton();
  setKeypadEnabled(false);
  setTouchEnabled(false);
  Audio::instance().stopAllEffects();
  replaceWithRoundFade(MainScreen::scene());
}
