// Scene set-up of activity 6: the sea floor, the mermaid and the dolphin, the
// three things offered to the child, the thought bubble, the hand, the drop
// marker and the rider; the opening voice lines, the idle tick and the dolphin
// tap.
#include "phase6_DolfinPlayView.h"

#include <string>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/screen_components.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"

using namespace reef;

namespace {

// Builds the scene in init() and then leaves it to timers: the voice lines, the first bubble and
// an idle tick every 5 s. Things needed later are created at once but hidden, parked at (10000,
// 10000) or scaled to 0. The idle tick and tapDolphin share idleCount: the tick raises it and
// turns the mood from cheerful to sad, while a tap on the dolphin sets it back to 0. Pictures or
// skeletons that do not load leave null pointers, so the steps that use them test first.
void hide(Node* n) {
  if (n) n->setVisible(false);
}

/// Once, then a loop behind it, both queued on track 1.
void queueTwo(SkeletonNode* s, const char* once, const char* loop) {
  if (!s) return;
  // With once null only the loop is queued. Nothing is cut off, since both wait behind what is
  // playing now.
  if (once) s->addAnimation(1, once, false);
  s->addAnimation(1, loop, true);
}

}  // namespace

Scene* phase6_DolfinPlayView::scene() { return sceneWith<phase6_DolfinPlayView>(); }
phase6_DolfinPlayView* phase6_DolfinPlayView::create() { return createLayer<phase6_DolfinPlayView>(); }

bool phase6_DolfinPlayView::init() {
  if (!ActivityLayer::init()) return false;

  // 1. The shared components, the stages and input.
  // Present like in every activity; this one points with its own hand.
  addComponent(this, HintObjphase6, 200);
  addComponent(this, partObjphase6, 300);
  addSettingPanel(this, Settingphase6, true, false, 1);
  // Set before the timers at the end of init() start, so the first setDisplayPopup, 4 s later,
  // finds stage 1.
  playStage = popupStage = 1;
  setKeypadEnabled(true);
  setTouchEnabled(true);

  // 2. The sea floor.
  placeBackgrounds();

  // 3. The mermaid's head.
  mermaidFace = SkeletonNode::createWithFile("Mermaid_Face.json", "Mermaid_Face.atlas", 1);
  if (mermaidFace) {
    mermaidFace->setScale(0.8f);
    mermaidFace->setPosition(489, 185);
    addChild(mermaidFace);
    mermaidFace->setAnimation(1, "P_1_Idle", true);
    for (const char* slot : {"Back_hair_1", "Back_hair_3"}) {
      // Alpha 0 makes these two hair slots invisible while they stay part of the skeleton.
      if (Slot* s = mermaidFace->findSlot(slot)) s->a = 0;
    }
  }

  // 4. Her body.
  secondHand = addSprite(this, "p6_charHand2_.png", Vec2(365, 365), 0);
  bodySprite = addSprite(this, "p6_Char_Body.png", Vec2(282, 266), 0);
  tailSprite = addSprite(this, "p6_Char_Tail.png", Vec2(282, 267), 0);
  // The two side pieces are children of the tail, placed in its coordinates, so they follow it
  // when it moves or turns; without the tail they are not made.
  if (tailSprite) {
    tailLeft = addSprite(tailSprite, "p6_Char_TailLeft.png", Vec2(265, 290), 0);
    tailRight = addSprite(tailSprite, "p6_Char_TailRight.png", Vec2(265, 290), 0);
  }
  restingHand = addSprite(this, "p6_chrHand1_1.png", Vec2(366, 366), 0);

  // 5. The dolphin.
  dolphin = SkeletonNode::createWithFile("Dolphin.json", "Dolphin.atlas", 1);
  if (dolphin) {
    dolphin->setPosition(480, 173);
    addChild(dolphin, 5);
    dolphin->setAnimation(1, "Idle", true);
  }

  // 6. The food that goes into the dolphin's mouth.
  feedFood = addSprite(this, "p6_plantFish.png", Vec2(460, 400), 15);
  if (feedFood) {
    feedFood->setRotation(160);
    feedFood->setVisible(false);
  }

  // 7. The three things offered; the plant grows out of the sand.
  ballItem = addSprite(this, "p6_ball.png", Vec2(597, 64), 0);
  ringItem = addSprite(this, "p6_ring.png", Vec2(442, 107), 0);
  plantItem = addSprite(this, "p6_plant_2.png", Vec2(133, 210), 0);
  if (plantItem) {
    // The anchor at the bottom middle keeps the foot at (133, 210) while the height goes from 0 to
    // full. It starts at 1.5 s and takes 0.4 s, so the plant stands at 1.9 s, before the first
    // bubble at 4 s.
    plantItem->setAnchorPoint(Vec2(0.5f, 0));
    plantItem->setScaleY(0);
    plantItem->runAction(Sequence::create({DelayTime::create(1.5f), ScaleTo::create(0.4f, 1)}));
  }

  // 8. The thought bubble, closed, rocking.
  thinkBubble = addSprite(this, "p6_think_BG.png", Vec2(487, 539), 0);
  if (thinkBubble) {
    // With the anchor in the lower left corner the bubble opens from (487, 539) and rocks about
    // that point. Scale 0 keeps it closed while the rocking already runs; each turn of -5 is
    // undone by one of 5, so it does not drift.
    thinkBubble->setAnchorPoint(Vec2(0, 0));
    thinkBubble->setScale(0);
    thinkBubble->runAction(
        RepeatForever::create(Sequence::create({RotateBy::create(1, -5), RotateBy::create(1, 5)})));
    // As a child of the bubble, the picture grows, rocks and disappears with it.
    thinkPicture = addSprite(thinkBubble, "p6_think_plant_pop.png", Vec2(90, 55), 5);
  }

  // 9. The copies that follow the finger, parked off screen.
  dragPlant = addSprite(this, "p6_Move_plant.png", Vec2(10000, 10000), 0);
  playBall = addSprite(this, "p6_Move_ball.png", Vec2(10000, 10000), 0);
  dragRing = addSprite(this, "p6_Move_ring.png", Vec2(10000, 10000), 0);
  // hide() accepts null, so a copy that did not load needs no test here.
  hide(dragPlant);
  hide(playBall);
  hide(dragRing);

  // 10. Bubbles rising.
  addParticles();

  // 11. The pointing hand, hidden, bobbing (relative moves, so it bobs
  //     wherever it is placed).
  handSprite = addSprite(this, "Zorvent Hand.png", Vec2(192, 391), 100);
  if (handSprite) {
    handSprite->setScale(0.5f);
    handSprite->setRotation(-90);
    handSprite->setVisible(false);
    handSprite->runAction(RepeatForever::create(
        Sequence::create({MoveBy::create(0.3f, Vec2(5, 10)), MoveBy::create(0.3f, Vec2(-5, -10))})));
  }

  // 12. The drop marker, hidden, pulsing.
  dropMarker = addSprite(this, "Indication2.png", Vec2(10000, 10000), 300);
  if (dropMarker) {
    dropMarker->setScale(0.5f);
    dropMarker->setVisible(false);
    // The scales are absolute, so the marker swings between 0.3 and 0.5 however often it runs. One
    // round takes 0.5 + 0.01 + 0.5 + 0.01 = 1.02 s.
    dropMarker->runAction(
        RepeatForever::create(Sequence::create({ScaleTo::create(0.5f, 0.3f), DelayTime::create(0.01f),
                                                ScaleTo::create(0.5f, 0.5f), DelayTime::create(0.01f)})));
  }

  // 13. The mermaid riding the dolphin: no picture until its frames run.
  swimSprite = new Sprite();
  if (swimSprite->init()) {
    swimSprite->autorelease();
    swimSprite->setPosition(10000, 10000);
    swimSprite->setScale(1);
    addChild(swimSprite, 100);
    swimSprite->setVisible(false);
    swimSprite->setRotation(-15);
    swimSprite->runAction(
        RepeatForever::create(Animate::create(numberedFiles("phase6_swimAnim_%d.png", 1, 5), 0.4f)));
  } else {
    delete swimSprite;
    swimSprite = nullptr;
  }

  // 14. The flower on the mermaid.
  flowerSprite = addSprite(this, "CommonFlower_On_Character.png", Vec2(332, 452), 4);

  // 15. The hands that hold the plant and the ring.
  setHandAnimation();

  // 16. Timers and the view scaling.
  scheduleOnce(&phase6_DolfinPlayView::setDisplayPopup, 4.0f);
  schedule(&phase6_DolfinPlayView::CharacterIdelAnimation, 5.0f);
  scheduleOnce(&phase6_DolfinPlayView::StartingVocal, 0.5f);
  scheduleOnce(&phase6_DolfinPlayView::KeyPadTouchEnable, 2.0f);
  scheduleScaleMyView();
  ScaleMyView_Init();
  return true;
}

void phase6_DolfinPlayView::placeBackgrounds() {
  // One background piece. n is both the number in the file name and the index in bgSprites, so
  // that array must reach at least 16; numbers not in the table get no sprite here. For a swaying
  // piece the anchor is the point it turns about, set near its foot.
  struct Piece {
    int n;
    Vec2 position;
    Vec2 anchor;
    bool sways;
  };
  static constexpr Piece pieces[] = {
      {1, {512, 384}, {0.5f, 0.5f}, false}, {2, {7, 153}, {0.2f, 0}, true},
      {3, {925, 238}, {0.5f, 0.5f}, false}, {4, {835, 87}, {0.5f, 0.15f}, true},
      {5, {989, 96}, {0.6f, 0.1f}, true},   {8, {296, 174}, {0.5f, 0.5f}, false},
      {14, {355, -3}, {0.5f, 0.1f}, true},  {15, {911, 80}, {0.5f, 0.5f}, false},
      {16, {837, -6}, {0.2f, 0.1f}, true},
  };
  for (const Piece& p : pieces) {
    const std::string file = "p6_Bgipd_No" + std::to_string(p.n) + ".png";
    Sprite* s = addSprite(this, file.c_str(), Vec2(512, 384), 0);
    bgSprites[p.n] = s;
    if (!s) continue;
    s->setPosition(p.position);
    s->setAnchorPoint(p.anchor);
    if (p.sways) {
      // The turn of -2 is undone by the turn of 2, so the piece returns to its start angle every 2
      // s.
      s->runAction(
          RepeatForever::create(Sequence::create({RotateBy::create(1, -2), RotateBy::create(1, 2)})));
    }
  }
  if (bgSprites[1]) {
    bgSprites[1]->runAction(
        RepeatForever::create(Animate::create(numberedFiles("P4_WaterAnimation_IPAD%d.png", 1, 4), 0.1f)));
  }
}

void phase6_DolfinPlayView::addParticles() {
  waterBubbles = ParticleSystem::create("p2WaterBubble.plist");
  if (waterBubbles) {
    waterBubbles->setPosition(512, 100);
    addChild(waterBubbles);
  }
  bigWaterBubbles = ParticleSystem::create("p2BubbleWaterBig.plist");
  // Given no position here, unlike the other two systems, so it keeps the one it was created with.
  if (bigWaterBubbles) addChild(bigWaterBubbles);
  floorBubbles = ParticleSystem::create("p4WaterBubble.plist");
  if (floorBubbles) {
    floorBubbles->setPosition(512, 0);
    addChild(floorBubbles, 5);
  }
  for (ParticleSystem* p : {waterBubbles, bigWaterBubbles, floorBubbles}) {
    if (p) p->resetSystem();
  }
}

// Builds two hidden hands from parts. In the plant hand each part is the child of the one before,
// so turning one carries all that follow, down to the small plant; if a part is missing, the rest
// of the chain is not made. In the ring hand parts 2 and 3 both hang on part 1.
void phase6_DolfinPlayView::setHandAnimation() {
  plantHand = addSprite(this, "p6_HandPart1_s2.png", Vec2(405, 409), 0);
  if (plantHand) {
    plantHand->setVisible(false);
    if (Sprite* part2 = addSprite(plantHand, "p6_HandPart2_s2.png", Vec2(90, 70), 0)) {
      if (Sprite* part3 = addSprite(part2, "p6_HandPart3_s2.png", Vec2(90, 73), 0)) {
        smallPlant = addSprite(part3, "p6_plantsml_s2.png", Vec2(90, 70), -1);
      }
    }
  }
  ringHand = addSprite(this, "p6_HandPart1_s3.png", Vec2(493, 464), 0);
  if (ringHand) {
    ringHand->setVisible(false);
    addSprite(ringHand, "p6_HandPart2_s3.png", Vec2(180, 165), 0);
    if (Sprite* part3 = addSprite(ringHand, "p6_HandPart3_s3.png", Vec2(180, 165), 0)) {
      ringBottom = addSprite(part3, "p6_Ring_bottum.png", Vec2(245, 130), -1);
      // Hidden on its own, so showing ringHand does not yet show the ring.
      hide(ringBottom);
    }
  }
  // The upper half of the ring belongs to the layer at order 100, not to the hand, so it must be
  // shown, hidden and moved separately from ringBottom.
  ringTop = addSprite(this, "p6_Ring_top.png", Vec2(555, 429), 100);
  hide(ringTop);
}

void phase6_DolfinPlayView::KeyPadTouchEnable(float) {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

void phase6_DolfinPlayView::StartingVocal(float) {
  Audio::instance().playEffect("LET'S SPEND SOME GOOD TIME.mp3");
  scheduleOnce(&phase6_DolfinPlayView::StartingVocal1, 2.4f);
}

void phase6_DolfinPlayView::StartingVocal1(float) { Audio::instance().playEffect("HOPE YOU LOVE THIS .mp3"); }

void phase6_DolfinPlayView::tapDolphin() {
  // Taps during the 3 s after an accepted one are dropped, so Movement is not restarted again and
  // again.
  if (!dolphin || dolphinBusy) return;
  dolphinBusy = true;
  // Puts the idle tick back to its cheerful range; the next tick also clears dolphinCried.
  // setAnimation below ends a looping Cry at once.
  idleCount = 0;
  dolphin->setAnimation(1, "Movement", false);
  dolphin->addAnimation(1, "Idle", true);
  scheduleOnce(&phase6_DolfinPlayView::setDolphinEnable, 3.0f);
}

void phase6_DolfinPlayView::setDolphinEnable(float) { dolphinBusy = false; }

// Runs every 5 s and picks one glance by how long the child has waited. Ticks 1 to 9 are cheerful
// (up to 45 s), and from tick 10 the mermaid is sad. On tick 13, at 65 s without a reset, the
// dolphin starts to cry.
void phase6_DolfinPlayView::CharacterIdelAnimation(float) {
  idleCount += 1;
  if (idleCount > 12 && !dolphinCried) {
    // Makes Cry queue only once; the flag falls again at the next cheerful tick.
    dolphinCried = true;
    if (dolphin) dolphin->addAnimation(1, "Cry", true);
  }

  struct Glance {
    const char* mermaidOnce;
    const char* mermaidLoop;
    bool sound;  ///< "after any activity.mp3"
    const char* dolphinOnce;
    const char* dolphinLoop;
  };
  Glance g;
  bool dolphinJoins;
  if (idleCount < 10) {
    static constexpr Glance cheerful[7] = {
        {"P_1_Down", "P_1_Idle", true, nullptr, "Idle"},
        {"P_1_Right", "P_1_Idle_EB", false, "Idle_EB", "Idle"},
        {"P_1_Left", "P_1_Idle", true, nullptr, "Idle"},
        {"P_1_Up", "P_1_Idle", false, "Idle_EB", "Idle"},
        {"P_1_Cross_Right", "P_1_Idle", true, nullptr, "Idle"},
        {"P_1_Coss_Left", "P_1_Idle", false, "Idle_EB", "Idle"},
        {"P_1_Coss_Left", "P_1_Idle", true, nullptr, "Idle"},
    };
    // The remainder is 0..6, one for each row, so a row added to the table needs the 7 changed in
    // both places.
    g = cheerful[randomU32() % 7];
    dolphinCried = false;
    // While feedingBusy is set, the dolphin's track is left alone and only the mermaid glances.
    dolphinJoins = !feedingBusy;
  } else {
    static constexpr Glance sad[5] = {
        {"P_1_Right_Sad", "P_1_Sad", false, nullptr, "Idle_EB"},
        {"P_1_Left_Sad", "P_1_Sad_EB", true, nullptr, "Idle"},
        {"P_1_Right_Sad", "P_1_Sad", false, nullptr, "Idle_EB"},
        {"P_1_Left_Sad", "P_1_Sad_EB", true, nullptr, "Idle"},
        {"P_1_Right_Sad", "P_1_Sad", false, nullptr, "Idle"},
    };
    // Rows 0 and 2 are the same, as are 1 and 3, so each of those two glances comes up about twice
    // in five draws and the last row once.
    g = sad[randomU32() % 5];
    // Once the dolphin cries it gets no more glances, because an idle queued behind Cry would end
    // the crying.
    dolphinJoins = !dolphinCried;
  }

  queueTwo(mermaidFace, g.mermaidOnce, g.mermaidLoop);
  if (g.sound) Audio::instance().playEffect("after any activity.mp3");
  if (dolphinJoins) queueTwo(dolphin, g.dolphinOnce, g.dolphinLoop);
}

// Null pointers are left out, so the list holds only nodes that exist. thinkPicture needs no
// entry, being a child of thinkBubble.
std::vector<Node*> phase6_DolfinPlayView::nodesHiddenInPicture() {
  std::vector<Node*> nodes;
  if (handSprite) nodes.push_back(handSprite);
  if (thinkBubble) nodes.push_back(thinkBubble);
  return nodes;
}
