// Scene set-up of activity 2: sea floor, bubbles, thought bubbles, coconuts,
// the mermaid, her three friends, the hand, the drop marker and the swimmer.
#include "phase2_CoconutView.h"

#include <string>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/screen_components.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"

using namespace reef;

namespace {

/// A sea plant rocking between +2 and -2 degrees, each way taking 2.2..3.5 s.
void sway(Node* plant) {
  // Both random values are drawn before the null check, so a missing plant uses up as many numbers
  // as a present one. A draw of 0.5 gives 2.2 + 0.65 = 2.85 s.
  const float d1 = 2.2f + 1.3f * Random::instance().nextFloat01();
  const float d2 = 2.2f + 1.3f * Random::instance().nextFloat01();
  if (!plant) return;
  plant->runAction(RepeatForever::create(Sequence::create({RotateTo::create(d1, 2), RotateTo::create(d2, -2)})));
}

}  // namespace

Scene* phase2_CoconutView::scene() { return sceneWith<phase2_CoconutView>(); }
phase2_CoconutView* phase2_CoconutView::create() { return createLayer<phase2_CoconutView>(); }

// Sets the state first, then builds the scene and starts the timers: the voice line at 0.8 s, the
// first bubble at 1 s and CounterAnimation every 3 s, beginning at 3 s. Touch is on from the start
// here, and KeyPadTouchEnable switches it on again at 2 s.
bool phase2_CoconutView::init() {
  if (!ActivityLayer::init()) return false;

  playStep = PlayStep::FirstCoconut;
  jellyReactReady = fishReactReady = pufferReactReady = true;
  fishSoundReady = true;
  sadOnTapsEnabled = true;
  setKeypadEnabled(true);
  setTouchEnabled(true);

  addComponent(this, Particalphase2, 100000);
  addSettingPanel(this, Settingphase2, true, true, 1);
  // Present like in every activity, but this one points with its own hand.
  addComponent(this, Hintphase2, 200);

  // Has to be set before DisplayPopup fires 1 s later.
  popupNo = CoconutPopup::Coconut;
  placeBackgrounds();
  addAmbientParticles();
  addPopups();
  scheduleOnce(&phase2_CoconutView::DisplayPopup, 1.0f);

  coconutSprite = addSprite(this, "p2_coconut1.png", Vec2(145, 262), 20);
  // The second coconut picture lies exactly on the first and stays hidden, so that the two can be
  // exchanged without a visible jump.
  dragCoconutSprite = addSprite(this, "p2_coconut2.png", Vec2(145, 262), 20);
  dragCoconutSprite->setVisible(false);
  coconutSprite->runAction(
      RepeatForever::create(Sequence::create({ScaleTo::create(1, 0.9f), ScaleTo::create(1, 1)})));

  mermaid = SkeletonNode::createWithFile("Mermaid.json", "Mermaid.atlas", 1);
  if (mermaid) {
    mermaid->setToSetupPose();
    mermaid->setPosition(271, 256);
    // The negative x scale mirrors the mermaid; both axes keep the same size of 0.6.
    mermaid->setScale(-0.6f, 0.6f);
    addChild(mermaid, 5);
    mermaid->setAnimation(1, "P_2_Idle", true);
  }

  handSprite = addSprite(this, "Zorvent Hand.png", Vec2(192, 370), 100);
  handSprite->setScale(0.5f);
  handSprite->setRotation(-90);
  handSprite->setVisible(false);

  Fish1Call();
  Fish2Call();
  Fish3Call();

  indicatorSprite = addSprite(this, "Indication2.png", Vec2(285, 510), 300);
  indicatorSprite->setScale(0.5f);
  // Shrinks to 0.3 and grows back to 0.5 in a loop of 1.02 s. The loop is started once here, while
  // the marker is still hidden, so showing it needs no new action.
  indicatorSprite->runAction(
      RepeatForever::create(Sequence::create({ScaleTo::create(0.5f, 0.3f), DelayTime::create(0.01f),
                                              ScaleTo::create(0.5f, 0.5f), DelayTime::create(0.01f)})));
  indicatorSprite->setVisible(false);

  // The swimmer has no picture of its own until its frame animation runs.
  swimSprite = new Sprite();
  // The sprite comes from plain new, so it is owned here until autorelease hands that reference
  // over and addChild keeps the sprite alive. If init fails, neither has happened, and it must be
  // deleted and the pointer cleared.
  if (swimSprite->init()) {
    swimSprite->autorelease();
    swimSprite->setPosition(-200, -200);
    swimSprite->setScale(1);
    addChild(swimSprite, 100);
    // Six frames of 0.15 s make a loop of 0.9 s. It runs from now on while the swimmer waits
    // outside the screen at (-200, -200).
    swimAnimation = Animate::create(numberedFiles("MoveAnim_%d.png", 1, 6), 0.15f);
    if (swimAnimation) swimSprite->runAction(RepeatForever::create(swimAnimation));
  } else {
    delete swimSprite;
    swimSprite = nullptr;
  }

  scheduleScaleMyView();
  ScaleMyView_Init();
  scheduleOnce(&phase2_CoconutView::KeyPadTouchEnable, 2.0f);
  schedule(&phase2_CoconutView::CounterAnimation, 3.0f, kRepeatForever, 3.0f);
  scheduleOnce(&phase2_CoconutView::viewStartVocal, 0.8f);
  return true;
}

void phase2_CoconutView::placeBackgrounds() {
  // Added in drawing order: 1, 3, the back layer in the place of 4, 5, 6, 8..15.
  auto add = [this](const std::string& file) { return addSprite(this, file, Vec2(512, 384), 0); };
  // The pieces share z 0, so the order of these calls decides what covers what. They start in the
  // middle of the screen and get their real places from the table below, which is free to list
  // them in another order.
  bgSprites[1] = add("bg1.png");
  for (int n = 3; n <= 15; ++n) {
    if (n == 7) continue;
    if (n == 4) {
      backSprite = add("p2back.png");
      continue;
    }
    bgSprites[n] = add("bg" + std::to_string(n) + ".png");
  }

  struct Place {
    int piece;
    Vec2 position;
  };
  static constexpr Place places[] = {{1, {512, 384}},  {3, {30, 234}},   {5, {120, 186}},  {6, {314, 408}},
                                     {8, {5, 68}},     {9, {255, 122}},  {10, {1026, 157}}, {11, {860, 169}},
                                     {12, {928, 276}}, {13, {1014, 285}}, {14, {37, 220}},  {15, {544, 85}}};
  for (const Place& p : places) {
    if (bgSprites[p.piece]) bgSprites[p.piece]->setPosition(p.position);
  }
  if (backSprite) backSprite->setPosition(512, 130);

  if (bgSprites[1]) {
    bgSprites[1]->runAction(
        RepeatForever::create(Animate::create(numberedFiles("P2_WaterAnimation_IPAD%d.png", 1, 10), 0.1f)));
  }
  for (int n : {3, 11}) {
    // With the anchor at the middle of the bottom edge the plant rocks about its foot. It also
    // means that the position set above now refers to that foot and not to the centre.
    if (bgSprites[n]) bgSprites[n]->setAnchorPoint(Vec2(0.5f, 0));
    sway(bgSprites[n]);
  }
  if (bgSprites[6]) {
    // Lifts this piece above the other backgrounds, which stay at z 0, and still leaves it below
    // the characters at z 5.
    bgSprites[6]->setLocalZOrder(1);
    bgSprites[6]->setScale(ratioMean());
  }
  if (bgSprites[10]) bgSprites[10]->setFlipX(true);
  if (bgSprites[13]) bgSprites[13]->setFlipX(true);
}

void phase2_CoconutView::addAmbientParticles() {
  waterBubbles = ParticleSystem::create("p2WaterBubble.plist");
  bigWaterBubbles = ParticleSystem::create("p2BubbleWaterBig.plist");
  // These two run at once, at the position given by their own files. A file that fails to load
  // gives null and is skipped.
  for (ParticleSystem* p : {waterBubbles, bigWaterBubbles}) {
    if (!p) continue;
    p->setScale(1, 1);
    addChild(p, 1);
    p->resetSystem();
  }
  fishBubbles = ParticleSystem::create("p2FishBubble.plist");
  if (fishBubbles) {
    fishBubbles->setScale(1, 1);
    addChild(fishBubbles, 10000);
    // Stopped right after being added, so this system stays quiet beside the fish until it is
    // started again.
    fishBubbles->stopSystem();
    fishBubbles->setPosition(736, 292);
  }
  if (ParticleSystem* extra = ParticleSystem::create("Water_Bubble_Particle2.plist")) {
    extra->setScale(1, 1);
    addChild(extra, 10000);
    extra->resetSystem();
  }
}

void phase2_CoconutView::addPopups() {
  for (int n = 1; n <= 4; ++n) {
    Sprite* bubble = addSprite(this, "p2_popup.png", Vec2(380, 540), 20);
    popupSprites[n] = bubble;
    // The anchor in the corner makes the bubble grow out of that point and rock about it.
    bubble->setAnchorPoint(Vec2(0, 0));
    bubble->setScale(0, 0);
    // RotateBy is relative, and -5 followed by +5 adds up to 0, so the rocking does not drift. It
    // runs while the bubble is still at scale 0 and leaves the scale free for opening and closing.
    bubble->runAction(RepeatForever::create(Sequence::create({RotateBy::create(1, -5), RotateBy::create(1, 5)})));
    popupItemSprites[n] = addSprite(bubble, numbered("p2_popupitem%d.png", n), Vec2(88, 80));
  }
}

void phase2_CoconutView::KeyPadTouchEnable(float) {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

void phase2_CoconutView::viewStartVocal(float) { Audio::instance().playEffect("IT'S FUN TIME.mp3"); }

namespace {

SkeletonNode* makeFriend(Node* parent, const char* json, const char* atlas, Vec2 position) {
  SkeletonNode* s = SkeletonNode::createWithFile(json, atlas, 1);
  // A friend whose files do not load is returned as null. The callers store that, and queueIdle
  // checks it whenever a timer fires.
  if (!s) return nullptr;
  s->setToSetupPose();
  s->setScale(1, 1);
  s->setPosition(position);
  parent->addChild(s, 5);
  s->setAnimation(1, "Idle", true);
  return s;
}

}  // namespace

void phase2_CoconutView::queueIdle(SkeletonNode* friendNode, const char* once) {
  if (!friendNode) return;
  // Added to the queue on track 1, so a reaction that is still playing finishes first. The looping
  // idle then holds until the next call.
  friendNode->addAnimation(1, once, false);
  friendNode->addAnimation(1, "Idle", true);
}

void phase2_CoconutView::Fish1Call() {
  fish = makeFriend(this, "fish.json", "fish.atlas", Vec2(568, 422));
  // The first call comes after 0.1 s and then every 2.8 s. The other two friends use 3 s and 4 s,
  // which keeps the three from moving in step.
  schedule(&phase2_CoconutView::Fish1Animation, 2.8f, kRepeatForever, 0.1f);
}

void phase2_CoconutView::Fish2Call() {
  jellyFish = makeFriend(this, "jelly_fish.json", "jelly_fish.atlas", Vec2(822, 40));
  if (jellyFish) {
    // As a child of the jellyfish the shadow moves with it, and (0, 20) is measured from the
    // jellyfish and not from the scene.
    jellyShadow = addSprite(jellyFish, "Phase2_jelly_fish-shadow.png", Vec2(0, 20));
  }
  schedule(&phase2_CoconutView::Fish2Animation, 3.0f, kRepeatForever, 0.1f);
}

void phase2_CoconutView::Fish3Call() {
  pufferFish = makeFriend(this, "puffer_fish.json", "puffer_fish.atlas", Vec2(814, 460));
  schedule(&phase2_CoconutView::Fish3Animation, 4.0f, kRepeatForever, 0.1f);
}

void phase2_CoconutView::Fish1Animation(float) { queueIdle(fish, "Idle_EB"); }
void phase2_CoconutView::Fish2Animation(float) { queueIdle(jellyFish, "Idle"); }
void phase2_CoconutView::Fish3Animation(float) { queueIdle(pufferFish, "Idle_EB"); }

std::vector<Node*> phase2_CoconutView::nodesHiddenInPicture() {
  std::vector<Node*> nodes;
  if (handSprite) nodes.push_back(handSprite);
  for (int n = 1; n <= 4; ++n) {
    // Hiding a bubble hides its item picture as well, since that is its child.
    if (popupSprites[n]) nodes.push_back(popupSprites[n]);
  }
  return nodes;
}
