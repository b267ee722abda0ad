// Play of activity 6: the thought bubble and the hand for each stage, picking,
// carrying and dropping the plant, the ring and the ball, the dolphin's
// actions that follow, the ride and the end.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"
#include "phase6_DolfinPlayView.h"

using namespace reef;

namespace {

// Runs the dolphin play as a cycle that repeats for each stage. setDisplayPopup opens the bubble
// and, a second later, the hand; that makes one thing live in areaTable, and a touch picks it up
// or, in the last stage, starts the ride. Bringing a carried item to its drop box, or tapping the
// mermaid, closes the bubble and calls setFishAnimation, which raises playStage and popupStage
// together and starts timed sequences. Their closing callbacks lead to the next bubble and, after
// the ride, to LevelComp. A new stage therefore needs matching cases in setDisplayPopup, areaTable
// and setFishAnimation.
bool visible(const Node* n) { return n && n->isVisible(); }

// Where the boxes of a and b overlap (edges included); none: false.
bool overlap(const Node* a, const Node* b, Rect& out) {
  if (!a || !b) return false;
  const Rect ra = a->getBoundingBox(), rb = b->getBoundingBox();
  // On each axis the larger low edge and the smaller high edge bound the shared part. Spans of 10
  // to 50 and 40 to 90 give x0 = 40 and x1 = 50, so a width of 10. Boxes that only touch give a
  // size of 0 and still count; on false, out keeps what the caller put in.
  const float x0 = std::max(ra.minX(), rb.minX()), x1 = std::min(ra.maxX(), rb.maxX());
  const float y0 = std::max(ra.minY(), rb.minY()), y1 = std::min(ra.maxY(), rb.maxY());
  if (x1 < x0 || y1 < y0) return false;
  out = Rect(x0, y0, x1 - x0, y1 - y0);
  return true;
}

void show(Node* n) {
  if (n) n->setVisible(true);
}
void hide(Node* n) {
  if (n) n->setVisible(false);
}

// Dragging hides the panel; setFishAnimation brings it back after a drop and onTouchesEnded after
// a release elsewhere.
void showPanel() {
  if (SettingPanel* panel = Settingphase6.get()) panel->ShowSettingPanel();
}
void hidePanel() {
  if (SettingPanel* panel = Settingphase6.get()) panel->HideSettingPanel();
}
void burstAtCentre() {
  if (ParticleSetup* particles = partObjphase6.get()) {
    particles->ResetParticle(false, phase6_DolfinPlayView::screenCentre, 1);
  }
}

/// Together: a move to `to` and a turn by `degrees`, both in `d` seconds.
FiniteTimeAction* moveSpin(float d, Vec2 to, float degrees) {
  return Spawn::create({MoveTo::create(d, to), RotateBy::create(d, degrees)});
}

}  // namespace

// The test is the scale, not the visibility, so closeBubble has to set the scale to 0. Hiding
// alone would leave the bubble counted as open.
bool phase6_DolfinPlayView::isBubbleOpen() const { return thinkBubble && thinkBubble->getScale() > 0; }
bool phase6_DolfinPlayView::isHandUp() const { return visible(handSprite); }

// --- the thought bubble ------------------------------------------------------

void phase6_DolfinPlayView::bubbleIn(bool withSound) {
  if (withSound) playSound("thinking pop up.mp3");
  if (!thinkBubble) return;
  thinkBubble->setVisible(true);
  thinkBubble->runAction(EaseBackOut(ScaleTo::create(1, 1.0f)));
}

void phase6_DolfinPlayView::handIn() {
  // The delay equals the 1 s the bubble takes to grow. Since areaTable needs the hand up, picking
  // starts only when the bubble has its full size, and closeBubble does not have to compete with a
  // scale action that is still running.
  if (handSprite) handSprite->runAction(Sequence::create({DelayTime::create(1), Show::create()}));
}

void phase6_DolfinPlayView::closeBubble() {
  if (!thinkBubble) return;
  thinkBubble->setVisible(false);
  thinkBubble->setScale(0);
}

// popupStage was already raised when the previous action began, so it names the next request and
// not the one just finished. Stage 5, the ride itself, has no bubble and falls to the default.
void phase6_DolfinPlayView::setDisplayPopup(float) {
  switch (popupStage) {
    case 1:
      Audio::instance().playBackgroundMusic("TIME TO PLAY AND EAT .mp3", false);
      bubbleIn(true);
      handIn();
      break;
    case 2:
      // Played here, which is why bubbleIn gets false below; true would play it twice.
      playSound("thinking pop up.mp3");
      // Ends the swim sound of the feeding. It must happen before the ring jump, which overwrites
      // swimSoundId with a new id.
      Audio::instance().stopEffect(swimSoundId);
      // The plant returns to the scene but cannot be picked again, because kPlant needs popupStage
      // 1.
      if (plantItem) {
        plantItem->setVisible(true);
        plantItem->runAction(Sequence::create({DelayTime::create(2), ScaleTo::create(0.4f, 1.0f)}));
      }
      bubbleIn(false);
      if (thinkPicture) thinkPicture->setTexture("p6_think_ring_pop.png");
      // The plant's drop sent the hand to (10000, 10000), so it needs a new place before handIn
      // shows it.
      if (handSprite) handSprite->setPosition(527, 200);
      handIn();
      break;
    case 3:
      bubbleIn(true);
      if (thinkPicture) thinkPicture->setTexture("p6_think_ball_pop.png");
      if (handSprite) handSprite->setPosition(648, 133);
      handIn();
      break;
    case 4:
      playSound("LET ME TAKE A RIDE.mp3");
      bubbleIn(true);
      if (thinkPicture) {
        thinkPicture->setTexture("p6_think_mermaid_pop.png");
        thinkPicture->setPosition(90, 62);
      }
      if (handSprite) {
        handSprite->setRotation(25);
        handSprite->setPosition(454, 489);
      }
      handIn();
      break;
    default:
      break;
  }
}

// --- touches -----------------------------------------------------------------

AreaTable phase6_DolfinPlayView::areaTable() const {
  // Built afresh from the current state on each call, so a changed flag, stage or visibility
  // counts at the very next test.
  AreaTable t;
  // What the bubble asks for can be picked up while the hand points at it.
  const bool asking = isBubbleOpen() && isHandUp();
  t.addNode(kPlant, "plant", plantItem, popupStage == 1 && visible(plantItem) && asking);
  t.addNode(kRing, "ring", ringItem, popupStage == 2 && visible(ringItem) && asking);
  t.addNode(kBall, "ball", ballItem, popupStage == 3 && visible(ballItem) && asking);
  // The ride: a touch on the mermaid's face and body at once.
  Rect ride;
  // overlap stands first so that ride is filled whenever the boxes meet, even if the area is off.
  // If they do not meet, ride stays as constructed and the area is not live.
  const bool rideLive = overlap(mermaidFace, bodySprite, ride) && popupStage == 4 && isHandUp();
  t.add(kRide, TouchArea::touch("ride", ride), rideLive);
  // Open in every stage, even during a drag; only dolphinBusy closes it.
  t.addNode(kDolphin, "dolphin", dolphin, !dolphinBusy);
  // Carried things: the first one carried is the one moved.
  t.add(kPlantDrop, TouchArea::drop("hand (plant)", handDropBox, carriedBox(dragPlant, Vec2(0, 50))),
        isPlantDragged && dragPlant);
  // The conditions follow the plant, ring, ball order of the else-if chain in onTouchesMoved, so
  // at most one drop area is live. The offsets 50, 50 and 60 match the lifts used there; change
  // both together.
  t.add(kRingDrop, TouchArea::drop("hand (ring)", handDropBox, carriedBox(dragRing, Vec2(0, 50))),
        !isPlantDragged && isRingDragged && dragRing);
  t.add(kBallDrop,
        TouchArea::drop("marker (ball)", dropMarker ? dropMarker->getBoundingBox() : Rect(),
                        carriedBox(playBall, Vec2(0, 60))),
        !isPlantDragged && !isRingDragged && isBallDragged && playBall && dropMarker);
  return t;
}

void phase6_DolfinPlayView::onTouchesBegan(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  // Taken before the tests, so that only the touch that picks something up becomes the carrier. A
  // second finger during a drag finds this true and does not take the item over.
  const bool wasCarrying = isCarrying();
  // Every test runs, on the areas as the tests before left them; none ends
  // the handler.
  auto takes = [this](int area) { return areaTable().takes(area, touchPoint); };
  if (takes(kPlant)) pickPlant();
  if (takes(kRing)) pickRing();
  if (takes(kBall)) pickBall();
  if (takes(kRide)) rideTap();
  if (takes(kDolphin)) tapDolphin();
  if (!wasCarrying && isCarrying()) carryWith(touches);
}

bool phase6_DolfinPlayView::isCarrying() const { return isPlantDragged || isRingDragged || isBallDragged; }

void phase6_DolfinPlayView::pickPlant() {
  isPlantDragged = true;
  // Stays true through the drag and the dolphin's 1 s approach, until FishEatingExp runs or
  // onTouchesEnded puts the plant back.
  feedingBusy = true;
  pickUp(plantItem, dragPlant, 50, handMarkerPoint);
}

void phase6_DolfinPlayView::pickRing() {
  isRingDragged = true;
  pickUp(ringItem, dragRing, 60, handMarkerPoint);
}

void phase6_DolfinPlayView::pickBall() {
  isBallDragged = true;
  pickUp(ballItem, playBall, 60, ballMarkerPoint);
}

void phase6_DolfinPlayView::pickUp(Node* item, Node* carried, float lift, Vec2 marker) {
  idleCount = 0;
  playSound("tap button.mp3");
  hide(item);
  show(carried);
  if (carried) carried->setPosition(touchPoint + Vec2(0, lift));
  // Hiding the hand is what blocks another pick: the bubble stays open during the drag, so the
  // hand is the part of the areaTable condition that turns false.
  hide(handSprite);
  if (dropMarker) {
    dropMarker->setPosition(marker);
    dropMarker->setVisible(true);
  }
}

void phase6_DolfinPlayView::rideTap() {
  idleCount = 0;
  // setFishAnimation puts swimSprite in their place, and setVisibleSwimChar shows the same nodes
  // again after the ride.
  setCharactersVisible(false);
  playSound("tap button.mp3");
  setFishAnimation();
  hide(handSprite);
  closeBubble();
}

void phase6_DolfinPlayView::setCharactersVisible(bool v) {
  // One list serves hiding and showing, so a node added here both leaves for the ride and returns
  // after it. Showing makes each listed node visible, whatever it was before.
  for (Node* n : std::initializer_list<Node*>{bodySprite, mermaidFace, restingHand, secondHand, tailSprite,
                                              flowerSprite, dolphin}) {
    if (n) n->setVisible(v);
  }
}

void phase6_DolfinPlayView::onTouchesMoved(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  if (!followCarrier(touches)) return;  // another finger: it carries nothing

  if (isPlantDragged && dragPlant) {
    dragPlant->setLocalZOrder(50);
    dragPlant->setPosition(touchPoint + Vec2(0, 50));
    hidePanel();
    // The drop is tested while the finger moves, not when it lifts, so the action starts as soon
    // as the plant reaches the box.
    if (areaTable().takes(kPlantDrop, touchPoint)) {
      idleCount = 0;
      // The finger is still down here. With the flag left on, its release would run the put-back
      // in onTouchesEnded and show the plant and the hand in the middle of the feeding.
      isPlantDragged = false;
      hide(dragPlant);
      show(plantHand);
      hide(restingHand);
      if (handSprite) handSprite->setPosition(10000, 10000);
      if (dropMarker) {
        dropMarker->setVisible(false);
        dropMarker->setPosition(10000, 10000);
      }
      closeBubble();
      setFishAnimation();
    }
  } else if (isRingDragged && dragRing) {
    dragRing->setLocalZOrder(50);
    dragRing->setPosition(touchPoint + Vec2(0, 50));
    hidePanel();
    if (areaTable().takes(kRingDrop, touchPoint)) {
      isRingDragged = false;
      idleCount = 0;
      hide(dragRing);
      show(ringHand);
      show(ringBottom);
      show(ringTop);
      hide(restingHand);
      hide(plantHand);
      hide(dropMarker);
      closeBubble();
      if (dolphin) dolphin->addAnimation(1, "Idle", true);
      setFishAnimation();
    }
  } else if (isBallDragged && playBall) {
    playBall->setLocalZOrder(50);
    playBall->setPosition(touchPoint + Vec2(0, 60));
    hidePanel();
    if (areaTable().takes(kBallDrop, touchPoint)) {
      isBallDragged = false;
      idleCount = 0;
      hide(dropMarker);
      closeBubble();
      if (dolphin) dolphin->addAnimation(1, "Idle", true);
      setFishAnimation();
    }
  }
}

void phase6_DolfinPlayView::onTouchesEnded(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  // A successful drop has already cleared its flag, so the release that follows it ends here.
  if (!isCarrying() || !followCarrier(touches)) return;

  // Let go anywhere but the drop place: the thing goes back where it lay.
  bool putBack = false;
  if (isPlantDragged) {
    feedingBusy = false;
    isPlantDragged = false;
    show(plantItem);
    if (dragPlant) {
      dragPlant->setVisible(false);
      dragPlant->setPosition(10000, 10000);
    }
    putBack = true;
  }
  if (isRingDragged) {
    isRingDragged = false;
    hide(dragRing);
    show(ringItem);
    putBack = true;
  }
  if (isBallDragged) {
    isBallDragged = false;
    show(ballItem);
    hide(playBall);
    putBack = true;
  }
  if (!putBack) return;
  // The bubble was not closed and the stage did not change during the drag, so showing the hand is
  // enough to make the item pickable again.
  show(handSprite);
  hide(dropMarker);
  showPanel();
}

// --- the dolphin's actions ---------------------------------------------------

void phase6_DolfinPlayView::setFishAnimation() {
  // Each case raises both stages before its actions start. A second call would therefore run the
  // next action rather than repeat this one, so call it once per drop or ride tap.
  switch (playStage) {
    case 1: {  // feeding
      playStage = popupStage = 2;
      showPanel();
      swimSoundId = playSound("swim.mp3");
      if (dolphin) {
        // The dolphin arrives and eats at 1 s, waits until 2 s, is back at 3 s, and the ring
        // bubble opens at 5 s. The last callback carries the play on to the next stage, so it has
        // to stay at the end.
        dolphin->runAction(Sequence::create({
            MoveTo::create(1, Vec2(450, 160)),
            CallFunc::create([this] { FishEatingExp(); }),
            DelayTime::create(1),
            MoveTo::create(1, Vec2(480, 173)),
            Place::create(Vec2(480, 173)),
            DelayTime::create(2),
            CallFunc::create([this] { setDisplayPopup(); }),
        }));
      }
      break;
    }
    case 2: {  // the ring jump
      playStage = popupStage = 3;
      playSound("put sound.mp3");
      showPanel();
      swimSoundId = playSound("swim.mp3");
      scheduleOnce(&phase6_DolfinPlayView::AppreciationSound, 3.0f);
      if (dolphin) {
        dolphin->setRotation(-45);
        dolphin->setPosition(1200, 318);
        // Two sequences run on the dolphin at once. This one swims in for 2 s while turning from
        // -45 to -25, then tips to -65 by 3 s. The other waits those 2 s and moves it out to the
        // left by 4 s, so the tipping overlaps the exit but the two moves do not overlap. Change
        // both 2 s values together.
        dolphin->runAction(Sequence::create({
            Spawn::create({MoveTo::create(2, Vec2(480, 200)), RotateTo::create(2, -25)}),
            RotateTo::create(1, -65),
        }));
        dolphin->runAction(Sequence::create({
            DelayTime::create(2),
            MoveTo::create(2, Vec2(-500, 173)),
            CallFunc::create([this] { setVisibleRingHand(); }),
        }));
      }
      break;
    }
    case 3: {  // ball play
      playStage = popupStage = 4;
      playSound("THAT'S YOUR FAVORITE BALL .mp3");
      showPanel();
      if (playBall) {
        // The ball leaves the finger for a fixed start, because the path below is laid out in
        // fixed points.
        playBall->setPosition(610, 425);
        auto ballSound = [this] { return CallFunc::create([this] { BallSoundSFX(); }); };
        // The bounce sounds fall at 1.5, 5.5 and 9 s. The last throw reaches y 850, above the
        // 768-high screen, at 10 s, and setVisibleBall follows at 12 s.
        playBall->runAction(Sequence::create({
            MoveTo::create(1, Vec2(610, 410)),
            MoveTo::create(0.5f, Vec2(610, 440)),
            ballSound(),
            moveSpin(1, Vec2(585, 712), 360),
            moveSpin(1, Vec2(610, 440), -360),
            MoveTo::create(1, Vec2(610, 410)),
            MoveTo::create(1, Vec2(610, 440)),
            ballSound(),
            moveSpin(1, Vec2(586, 625), 360),
            moveSpin(1, Vec2(610, 440), -360),
            MoveTo::create(1, Vec2(610, 410)),
            MoveTo::create(0.5f, Vec2(610, 440)),
            ballSound(),
            moveSpin(1, Vec2(596, 850), 360),
            DelayTime::create(2),
            CallFunc::create([this] { setVisibleBall(); }),
        }));
      }
      if (dolphin) {
        dolphin->addAnimation(1, "Happy", false);
        dolphin->addAnimation(1, "Idle", true);
      }
      if (mermaidFace) {
        mermaidFace->addAnimation(1, "P_1_Happy", false);
        mermaidFace->addAnimation(1, "P_1_Idle", true);
      }
      if (dolphin) {
        auto dip = [] {
          return std::vector<FiniteTimeAction*>{MoveTo::create(1, Vec2(480, 153)),
                                                MoveTo::create(0.5f, Vec2(480, 173))};
        };
        // Each dip takes 1.5 s, with 2.2 s pauses between them, so the dolphin is up again at 1.5,
        // 5.2 and 8.9 s, close to the bounce sounds at 1.5, 5.5 and 9 s. Retiming the ball means
        // retiming this. The last dip needs no pause after it.
        std::vector<FiniteTimeAction*> dips;
        for (int i = 0; i < 3; ++i) {
          for (FiniteTimeAction* a : dip()) dips.push_back(a);
          if (i < 2) dips.push_back(DelayTime::create(2.2f));
        }
        dolphin->runAction(Sequence::create(dips));
      }
      break;
    }
    case 4: {  // the ride
      playStage = popupStage = 5;
      playSound("LET'S SWIM TOGETHER .mp3");
      swimSoundId = playSound("swim.mp3");
      showPanel();
      if (swimSprite) {
        swimSprite->setVisible(true);
        swimSprite->setPosition(1200, 250);
        // The first pass crosses to the left in 5 s. The sprite is then placed below the screen,
        // turns by 30 in 1 s and rises to the upper left in 5 s, so the characters return 11 s
        // after the tap.
        swimSprite->runAction(Sequence::create({
            MoveTo::create(5, Vec2(-300, 250)),
            Place::create(Vec2(990, -300)),
            RotateBy::create(1, 30),
            MoveTo::create(5, Vec2(10, 1100)),
            CallFunc::create([this] { setVisibleSwimChar(); }),
        }));
      }
      break;
    }
    default:
      break;
  }
}

void phase6_DolfinPlayView::FishEatingExp() {
  feedingBusy = false;
  if (dolphin) {
    // setAnimation cuts into the running idle at once; the queued looping idle then takes over
    // when the eating ends.
    dolphin->setAnimation(1, "P_6_Eating", false);
    dolphin->addAnimation(1, "Idle", true);
  }
  playSound("dolphin eat.mp3");
  playSound("VERY TASTY .mp3");
  show(feedFood);
  // The held plant goes at the moment feedFood appears, so the food seems to leave the hand before
  // it flies off and shrinks to 0.
  hide(smallPlant);
  if (feedFood) {
    feedFood->runAction(
        Sequence::create({DelayTime::create(0.2f),
                          Spawn::create({MoveBy::create(0.5f, Vec2(60, -28)), ScaleTo::create(0.5f, 0)})}));
  }
  // Both hands change after the same 1 s, so the holding hand gives way to the resting one without
  // a gap.
  if (plantHand) plantHand->runAction(Sequence::create({DelayTime::create(1), Hide::create()}));
  if (restingHand) restingHand->runAction(Sequence::create({DelayTime::create(1), Show::create()}));
  burstAtCentre();
}

void phase6_DolfinPlayView::setVisibleRingHand() {
  hide(ringHand);
  hide(ringBottom);
  hide(ringTop);
  show(restingHand);
  burstAtCentre();
  Audio::instance().stopEffect(swimSoundId);
  show(ringItem);
  if (dolphin) {
    // The dolphin left on the left side and comes back from below. It arrives after 1 s and the
    // ball bubble opens 2 s later, 7 s after the ring was dropped.
    dolphin->setPosition(982, -350);
    dolphin->runAction(Sequence::create({
        MoveTo::create(1, Vec2(480, 173)),
        DelayTime::create(2),
        CallFunc::create([this] { setDisplayPopup(); }),
    }));
    // The jump's last turn ended at 3 s and this runs at 4 s, so no action turns the dolphin away
    // from 0 again.
    dolphin->setRotation(0);
  }
}

void phase6_DolfinPlayView::BallSoundSFX() { playSound("Ball jump.mp3"); }

void phase6_DolfinPlayView::setVisibleBall() {
  burstAtCentre();
  show(ballItem);
  playSound("YOU LOVE TO PLAY WITH IT .mp3");
  // popupStage is already 4, so this opens the ride bubble, 13 s after the ball was dropped.
  scheduleOnce(&phase6_DolfinPlayView::setDisplayPopup, 1.0f);
}

void phase6_DolfinPlayView::setVisibleSwimChar() {
  setCharactersVisible(true);
  if (swimSprite) {
    swimSprite->setVisible(false);
    swimSprite->stopAllActions();
  }
  scheduleOnce(&phase6_DolfinPlayView::LevelComp, 1.5f);
}

void phase6_DolfinPlayView::AppreciationSound(float) {
  static const char* const praises[] = {"YOU LOVING IT .mp3", "AHA SO NICE.mp3", "OHH BRAVO THAT'S NICE.mp3",
                                        "WONDERFUL .mp3", "PERFECT .mp3"};
  // The remainder is 0 to 4, one for each praise; 7 gives 2, the third. Keep the 5 equal to the
  // length of the list.
  playSound(praises[randomU32() % 5]);
}

void phase6_DolfinPlayView::LevelComp(float) {
  // No stage follows, so touches go off before the closing animations and the panel start.
  setTouchEnabled(false);
  if (ParticleSetup* particles = partObjphase6.get()) particles->ResetParticle(true, screenCentre, 1);
  if (mermaidFace) {
    mermaidFace->addAnimation(1, "P_1_Happy", false);
    mermaidFace->addAnimation(1, "P_1_Idle", true);
  }
  if (dolphin) {
    dolphin->addAnimation(1, "Happy", false);
    dolphin->addAnimation(1, "Idel", true);
  }
  playSound("HAD WONDERFUL TIME WITH YOU .mp3");
  if (SettingPanel* panel = Settingphase6.get()) {
    panel->OpenSettingPanel();
    if (MenuItemImage* second = panel->panelButtons[2]) {
      // One pulse lasts 0.7 s, a quick growth and a slower return, and repeats without end.
      second->runAction(RepeatForever::create(
          Sequence::create({ScaleTo::create(0.2f, 1.1f), ScaleTo::create(0.5f, 1.0f)})));
    }
  }
}
