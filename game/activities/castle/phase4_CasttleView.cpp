// Scene set-up of activity 4: the beach, the mermaid and the baby, the beach
// items, the thought bubbles, the hand and the castle pieces; the opening
// timeline and the idle loops.
#include "phase4_CasttleView.h"

#include <string>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/screen_components.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"

using namespace reef;

Scene* phase4_CasttleView::scene() { return sceneWith<phase4_CasttleView>(); }
phase4_CasttleView* phase4_CasttleView::create() { return createLayer<phase4_CasttleView>(); }

// The opening runs on timers counted from here: the first voice line at 1 s, touch on at 2 s, the
// sand bubble at 2.2 s, the second voice line at 3.1 s and the hand at 3.2 s. areaTable accepts a
// tap only while the hand is visible, so the first sand heap answers from about 3.2 s although
// touch is on earlier.
bool phase4_CasttleView::init() {
  if (!ActivityLayer::init()) return false;

  setKeypadEnabled(true);
  setTouchEnabled(false);

  addComponent(this, Particalphase4, 10000);
  addSettingPanel(this, Settingphase4, true, true, 1);
  // Present as in every activity; this one points with its own hand.
  addComponent(this, Hintphase4, 200);

  // Both need their start values before the timers fire: DisplayPopup opens the bubble named by
  // popupNo, and CasttleAnimation picks the stage from castleNo.
  popupNo = CastlePopup::Sand;
  castleNo = 1;

  placeBackgrounds();

  waterBubbles = ParticleSystem::create("p4WaterBubble.plist");
  if (waterBubbles) {
    waterBubbles->setPosition(512, 0);
    addChild(waterBubbles, 5);
  }
  bigWaterBubbles = ParticleSystem::create("Water_Bubble_Particle2.plist");
  if (bigWaterBubbles) addChild(bigWaterBubbles, 10000);  // at the file's own position

  placeMermaid();

  baby = SkeletonNode::createWithFile("Character_baby.json", "Character_baby.atlas", 1);
  if (baby) {
    baby->setTimeScale(0.7f);
    baby->setPosition(726, 193);
    addChild(baby, 41);
    baby->setAnimation(1, "P_4_Idle", true);
  }

  placeItemsAndPopups();

  // The hand starts far off the screen with opacity 0, which areaTable takes to mean that no item
  // may be tapped yet. Handindication below gives it a real place and makes it visible after its
  // delay.
  handSprite = addSprite(this, "Indication_Hand.png", Vec2(1000000, 1000000), 1000);
  handSprite->setScale(ratioMean() * 0.7f);
  handSprite->setOpacity(0);
  scheduleOnce(&phase4_CasttleView::DisplayPopup, 2.2f);
  handSprite->setRotation(-180);
  Handindication(3.2f, 750, 280);

  placeCastle();

  scheduleOnce(&phase4_CasttleView::StartingVocal, 1.0f);
  schedule(&phase4_CasttleView::IdelAnim, 5.0f);
  schedule(&phase4_CasttleView::IdelAnimGirl, 10.0f);
  scheduleScaleMyView();
  ScaleMyView_Init();
  scheduleOnce(&phase4_CasttleView::KeyPadTouchEnable, 2.0f);
  return true;
}

void phase4_CasttleView::placeBackgrounds() {
  struct Piece {
    Vec2 position;
    Vec2 anchor;
    int z;  ///< z when added
  };
  const Vec2 centre(0.5f, 0.5f);
  const Piece pieces[14] = {
      {},
      {{512, 384}, centre, 1},
      {{512, 255}, centre, 2},
      {{85, 435}, centre, 3},
      {{707, 15}, {0.6f, 0.25f}, 4},
      {{512, 184}, centre, 5},
      {{512, 255}, centre, 6},
      {{0, 0}, centre, 7},
      {{181, 185}, centre, 8},
      {{181, 185}, centre, 9},
      {{862, 310}, centre, 10},
      {{940, 561}, centre, 11},
      {{45, -1}, {0.2f, 0.1f}, 12},
      {{940, 591}, centre, 13},
  };
  for (int n = 1; n <= 13; ++n) {
    Sprite* s = addSprite(this, numbered("p4bg%d.png", n), pieces[n].position, pieces[n].z);
    bgSprites[n] = s;
    s->setAnchorPoint(pieces[n].anchor);
  }
  // Pieces 3, 4 and 5 go in front of the pieces around them once all are placed.
  if (bgSprites[3]) bgSprites[3]->setLocalZOrder(8);
  // Piece 4 rises from z 4 to 12, while pieces 3 and 5 end at 8. ForAnimation later puts the
  // characters at z 7, behind these three but in front of pieces 1, 2 and 6. Moving a background
  // across 7 changes what covers the characters during the sand steps.
  if (bgSprites[4]) bgSprites[4]->setLocalZOrder(12);
  if (bgSprites[5]) bgSprites[5]->setLocalZOrder(8);

  if (bgSprites[1]) {
    std::vector<std::string> frames;
    for (int i = 1; i <= 4; ++i) frames.push_back(numbered("P4_WaterAnimation_IPAD%d.png", i));
    bgSprites[1]->runAction(RepeatForever::create(Animate::create(frames, 0.1f)));
  }
  if (bgSprites[12]) {
    // Spawn scales and turns at the same time, so one loop takes 4 s. The anchor set above makes
    // this piece turn about a point near its corner instead of its middle.
    bgSprites[12]->runAction(RepeatForever::create(
        Sequence::create({Spawn::create({ScaleTo::create(2, 1.02f), RotateTo::create(2, 2)}),
                          Spawn::create({ScaleTo::create(2, 1.0f), RotateTo::create(2, -2)})})));
  }
}

void phase4_CasttleView::placeMermaid() {
  // The baby is added at z 41, between piece 1 at 40 and pieces 2 and 3 at 42, so it is drawn in
  // front of the first and behind the other two. Casteldone restores this layering after the sand
  // steps.
  bodySprites[1] = addSprite(this, "p4_body1.png", Vec2(460, 380), 40);
  bodySprites[2] = addSprite(this, "p4_body2.png", Vec2(611, 414), 42);
  bodySprites[3] = addSprite(this, "p4_body3.png", Vec2(330, 216), 42);
  if (Sprite* tail = bodySprites[3]) {
    // The anchor is the pivot of the swing. Pieces 4 and 5 are children of this sprite, so they
    // swing along and their positions are relative to it.
    tail->setAnchorPoint(Vec2(0.8f, 0.2f));
    tail->runAction(
        RepeatForever::create(Sequence::create({RotateTo::create(1, -2.5f), RotateTo::create(1, 2.5f)})));
    const Vec2 places[2] = {{-40, 200}, {40, 220}};
    for (int n = 4; n <= 5; ++n) {
      bodySprites[n] = addSprite(tail, numbered("p4_body%d.png", n), places[n - 4], -1);
      if (bodySprites[n]) bodySprites[n]->setScale(0.8f);
    }
  }

  mermaidFace = SkeletonNode::createWithFile("Mermaid_Face.json", "Mermaid_Face.atlas", 1);
  if (mermaidFace) {
    mermaidFace->setTimeScale(0.7f);
    mermaidFace->setPosition(318, -20);
    if (bodySprites[1]) bodySprites[1]->addChild(mermaidFace, -1);
  }
  if (mermaidFace && !bodySprites[1]) mermaidFace = nullptr;  // nothing holds it
  if (mermaidFace) {
    mermaidFace->setAnimation(1, "P_4_Idle", true);
    for (const char* slot : {"Back_hair_1", "Back_hair_2"}) {
      if (Slot* s = mermaidFace->findSlot(slot)) s->a = 0;
    }
  }
}

void phase4_CasttleView::placeItemsAndPopups() {
  const Vec2 itemPlaces[11] = {{},        {973, 160}, {513, 184}, {979, 278}, {327, 33}, {625, 123},
                               {486, 43}, {893, 99},  {706, 202}, {836, 187}, {795, 259}};
  for (int n = 1; n <= 10; ++n)
    itemSprites[n] = addSprite(this, numbered("p4_bgitem%d.png", n), itemPlaces[n], 41);

  // The eight bubbles share one spot and start at scale 0; DisplayPopup shows one by scaling it
  // up, and its item picture grows with it as a child. The number follows CastlePopup and not the
  // beach item: bubble 2 belongs to item 7, bubble 8 to item 1.
  for (int n = 1; n <= 8; ++n) {
    Sprite* bubble = addSprite(this, "p4_popup.png", Vec2(800, 631), 50);
    popupSprites[n] = bubble;
    if (!bubble) continue;
    bubble->setScale(0);
    popupItemSprites[n] = addSprite(bubble, numbered("p4_popupitem%d.png", n), Vec2(85, 68), 0);
    if (popupItemSprites[n]) popupItemSprites[n]->setScale(0.8f);
  }
  if (popupItemSprites[1]) {
    popupItemSprites[1]->setScale(0.6f);
    popupItemSprites[1]->setPosition(85, 60);
  }
  for (int n = 2; n <= 3; ++n) {
    if (popupItemSprites[n]) popupItemSprites[n]->setPosition(85, 60);
  }
}

void phase4_CasttleView::placeCastle() {
  for (int n = 1; n <= 2; ++n) {
    // The stages are hidden by visibility because CasttleAnimation reveals them with Show. The
    // parts below start at scale 0 instead, because popIn grows them.
    castleStageSprites[n] = addSprite(this, numbered("p4_casttle%d.png", n), Vec2(751, 282), 50);
    if (castleStageSprites[n]) castleStageSprites[n]->setVisible(false);
  }
  // Parts 3 and 11 are made with the others but no step ever shows them.
  for (int n = 1; n <= 13; ++n) {
    castlePartSprites[n] = addSprite(this, numbered("p4_castel%d.png", n), Vec2(746, 114), 50 + n);
    if (castlePartSprites[n]) castlePartSprites[n]->setScale(0);
  }
  if (Sprite* flag = castlePartSprites[1]) {
    flag->setLocalZOrder(55);
    flag->setFlipX(true);
  }
  if (Sprite* third = castlePartSprites[2]) {
    // Part 2 serves as the third castle stage, so it gets its full size back and is hidden by
    // visibility; Show alone would not reveal a sprite at scale 0.
    third->setScale(1);
    third->setVisible(false);
    third->setPosition(745, 200);
  }
}

// --- start and idle ----------------------------------------------------------

void phase4_CasttleView::TouchEnable(float) { setTouchEnabled(true); }

void phase4_CasttleView::KeyPadTouchEnable(float) {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

void phase4_CasttleView::StartingVocal(float) {
  Audio::instance().playEffect("HEY BABY LET'S BUILD THE SAND CASTLE.mp3");
  scheduleOnce(&phase4_CasttleView::setVocal, 2.1f);
}

void phase4_CasttleView::setVocal(float) {
  if (voiceStage == 0) {
    Audio::instance().playEffect("GATHER ALL THE SAND .mp3");
    scheduleOnce(&phase4_CasttleView::TouchEnable, 1.2f);
  } else if (voiceStage == 1) {
    if (ParticleSystem* burst = ParticleSystem::create("PhaseCompleteParticle.plist")) {
      burst->setPosition(512, 384);
      addChild(burst, 9990);
    }
    Audio::instance().playEffect("Ending sparkle.mp3");
  }
  // After the end (kVoiceStageEnded) there is nothing left to say: the opening
  // prompt would ask for sand again and turn touch back on.
}

void phase4_CasttleView::IdelAnim(float) {
  if (!baby) return;
  // Both clips are queued behind the running one, so a play or happy clip is not cut short by the
  // timer.
  baby->addAnimation(1, "P_4_Idle_EB", false);
  baby->addAnimation(1, "P_4_Idle", true);
}

void phase4_CasttleView::IdelAnimGirl(float) {
  Audio::instance().playEffect("after any activity.mp3");
  if (!mermaidFace) return;
  for (const char* name : {"P_4_Idle_EB", "P_4_Idle", "P_4_Idle", "P_4_Idle_EB", "P_4_Idle", "P_4_Idle"})
    mermaidFace->addAnimation(1, name, false);
  mermaidFace->addAnimation(1, "P_4_Idle_EB", true);
}

std::vector<Node*> phase4_CasttleView::nodesHiddenInPicture() {
  std::vector<Node*> nodes;
  if (handSprite) nodes.push_back(handSprite);
  for (int n = 1; n <= 8; ++n) {
    // The item pictures need no entry of their own, since they are children of the bubbles and
    // disappear with them.
    if (popupSprites[n]) nodes.push_back(popupSprites[n]);
  }
  return nodes;
}
