// The bathroom: background, tub, tap and shower, the water decorations, the
// two tool panels, the mermaid, and the timeline of the first seconds.
#include "Phase1_SwinmingView.h"

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "components/screen_components.h"
#include "engine/actions/action.h"
#include "engine/base/random.h"

using reef::Vec2;

namespace {

// Frame pictures "<prefix><n><suffix>" for the numbers given.
std::vector<std::string> framesOf(const std::string& prefix, const std::vector<int>& numbers,
                                  const std::string& suffix = ".png") {
  std::vector<std::string> files;
  // Numbers are not padded and their order is the play order: prefix "Phase1_WaterAnimation" with
  // {1, 3} gives "Phase1_WaterAnimation1.png", then "Phase1_WaterAnimation3.png".
  for (int n : numbers) files.push_back(prefix + std::to_string(n) + suffix);
  return files;
}

// Start places of the bubbles, running roughly left to right across the tub. The count must match
// the loop in buildTub and the member arrays bubblePoints and bubbleSprites.
const Vec2 kBubblePoints[25] = {{424, 261}, {441, 262}, {462, 265}, {490, 272}, {513, 276},
                                {533, 280}, {544, 292}, {542, 307}, {562, 309}, {582, 308},
                                {603, 307}, {623, 303}, {639, 299}, {646, 280}, {655, 269},
                                {673, 270}, {689, 273}, {706, 268}, {720, 257}, {736, 252},
                                {752, 245}, {774, 245}, {790, 246}, {809, 250}, {826, 252}};

// Paired by index with kDecor1Anchors: the anchor says which spot of the picture lies on the
// point, and the piece tilts around that spot. Changing an anchor alone therefore also shifts the
// picture.
const Vec2 kDecor1Points[9] = {{296, 77},  {401, 189}, {454, 64},  {549, 119}, {642, 89},
                               {472, 246}, {588, 275}, {737, 173}, {680, 182}};
const Vec2 kDecor1Anchors[9] = {{0.1f, 0},    {1, 0.5f},    {1, 0}, {0, 0},   {0.6f, 0.5f},
                                {0.6f, 0.5f}, {0.6f, 0.5f}, {0, 1}, {0.2f, 0}};
const Vec2 kDecor2Points[8] = {{287, 69},  {674, 78},  {385, 45}, {563, 174},
                               {666, 163}, {748, 100}, {537, 42}, {389, 159}};
const Vec2 kDecor2Anchors[8] = {{0.2f, 0}, {1, 0.5f}, {0.25f, 0}, {0.25f, 0},
                                {0.3f, 0}, {0.8f, 0}, {0.3f, 0},  {0.5f, 0}};
// Family 3 only slides and never turns, so it has no anchor table and keeps the default anchor.
const Vec2 kDecor3Points[7] = {{277, 161}, {374, 96},  {723, 205}, {616, 98},
                               {723, 115}, {518, 239}, {619, 227}};

// Icon 0 is the rightmost in each of the four left-panel rows: shampoo 0 is at x 191, shampoo 2 at
// x 44. The towels are stacked instead, from icon 0 at y 133 up to icon 2 at y 292.
const Vec2 kShampooIconPoints[3] = {{191, 488}, {116, 489}, {44, 489}};
const Vec2 kSoapIconPoints[3] = {{186, 362}, {115, 362}, {42, 362}};
const Vec2 kSprayIconPoints[3] = {{190, 249}, {116, 249}, {44, 249}};
const Vec2 kDecorIconPoints[3] = {{193, 120}, {123, 125}, {52, 120}};
const Vec2 kTowelIconPoints[3] = {{956, 133}, {956, 221}, {956, 292}};

}  // namespace

reef::Scene* Phase1_SwinmingView::scene() { return sceneWith<Phase1_SwinmingView>(); }
Phase1_SwinmingView* Phase1_SwinmingView::create() { return createLayer<Phase1_SwinmingView>(); }

// If the base layer fails, nothing is built and the node pointers stay null. After that the order
// matters: the builders must have run before the hand is set, and voiceNo must be set before
// setAudio fires.
bool Phase1_SwinmingView::init() {
  if (!ActivityLayer::init()) return false;

  // 1. View scaling and the input enablers: touch after 0.1 s, keypad after 2 s.
  scheduleScaleMyView();
  ScaleMyView_Init();
  scheduleOnce(&Phase1_SwinmingView::KeyPadTouchEnable, 2.0f);
  scheduleOnce(&Phase1_SwinmingView::touchOnOff, 0.1f);

  // 2-4. The shared components of the activity.
  addComponent(this, particalObjPhase1, 100);
  addSettingPanel(this, settingObjPhase1, false, true, 0);
  addComponent(this, hintPhase1, 150);

  // 5. Nothing carried.
  heldToolIndex = -1;

  // 6. The children, in drawing order among equal z.
  buildBackground();
  // Tub before decorations and mermaid: the tub's back shares z 10 with her body, and the tub
  // water shares z 11 with the decorations. Built the other way round, they would be drawn behind
  // them.
  buildTub();
  buildDecorations();
  buildToolPanels();
  buildMermaid();

  // 7. The hand bobs over the tap knob at once.
  setHand(Vec2(610, 502), Vec2(610, 520), -90, 0);
  // 8.
  bathStep = BathStep::Tap;
  // 9. Idle expressions every 3 s; sad ones from 15 s on if nobody touches.
  schedule(&Phase1_SwinmingView::characterEyeBlink, 3.0f, 10000, 1.0f);
  schedule(&Phase1_SwinmingView::charSadExp, 3.0f, 10000, 15.0f);
  // 10. Hearts and the opening line.
  scheduleOnce(&Phase1_SwinmingView::setHeartPartical, 0.2f);
  // setAudio takes no line as an argument; it reads voiceNo when it fires 0.2 s later.
  voiceNo = 1;
  scheduleOnce(&Phase1_SwinmingView::setAudio, 0.2f);
  return true;
}

// Does the same as touchOnOff: each turns on both inputs, so both are already live from 0.1 s and
// this call at 2 s sets them again.
void Phase1_SwinmingView::KeyPadTouchEnable(float) {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

void Phase1_SwinmingView::touchOnOff(float) {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

std::vector<reef::Node*> Phase1_SwinmingView::nodesHiddenInPicture() {
  // Null sprites are left out, so the list holds only nodes that exist.
  std::vector<reef::Node*> nodes;
  if (handSprite) nodes.push_back(handSprite);
  if (thoughtSprite) nodes.push_back(thoughtSprite);
  return nodes;
}

// Endless gentle sway: tilt to +A, back, to -A, back, squashing a little.
void Phase1_SwinmingView::sway(reef::Node* node, float angle) {
  using namespace reef;
  // The tilt takes 1 s and the squash 0.8 s, and a Spawn lasts as long as its longest part, so a
  // part takes 1 s and a full sway 4 s.
  auto part = [](float a, float sy) {
    return Spawn::create({RotateTo::create(1.0f, a), ScaleTo::create(0.8f, 1.0f, sy)});
  };
  // Angles and scales are absolute, so no error builds up over the rounds. The width is set to 1,
  // so this suits only nodes shown at their natural size.
  node->runAction(RepeatForever::create(
      Sequence::create({part(angle, 0.99f), part(0, 1), part(-angle, 0.99f), part(0, 1)})));
}

void Phase1_SwinmingView::buildBackground() {
  using namespace reef;
  snowParticles = ParticleSystem::create("Bg_Snow.plist");
  if (snowParticles) {
    snowParticles->setPosition(512, 384);
    addChild(snowParticles, 4);
    snowParticles->resetSystem();
  }

  mountainsSprite = addSprite(this, "Phase1_BG_0004_mountains.png", Vec2(512, 384), 3);

  waterSprite = addSprite(this, "Phase1_WaterAnimation1.png", Vec2(508, 324), 4);
  // Ten frames at 0.2 s each make a loop of 2 s.
  waterSprite->runAction(RepeatForever::create(
      Animate::create(framesOf("Phase1_WaterAnimation", {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}), 0.2f)));

  treeSprite = addSprite(this, "Phase1_BGtree.png", Vec2(896, 610), 8);
  // The anchor at the foot makes the tree sway about its base instead of its middle; the position
  // given above is then that of the foot.
  treeSprite->setAnchorPoint(Vec2(0.5f, 0));
  sway(treeSprite, 0.2f);

  backPlantSprite = addSprite(this, "Phase1_BG_0001_panel.png", Vec2(135, 10), 9);
  backPlantSprite->setAnchorPoint(Vec2(0.5f, 0));
  sway(backPlantSprite, 0.2f);

  frontPlantSprite = addSprite(this, "Phase1_BG_0000_panel.png", Vec2(940, 42), 13);
  frontPlantSprite->setAnchorPoint(Vec2(0.5f, 0));
  sway(frontPlantSprite, 0.5f);

  curtainsSprite = addSprite(this, "Phase1_Courtains.png", Vec2(512, 384), 8);
  showerSprite = addSprite(this, "Phase1_moveShower.png", Vec2(663, 456), 9);
  showerWaterSprite = addSprite(this, "Phase1_moveShowerAnim1.png", Vec2(792, 557), 20);
  // Hidden by opacity until the shower is used; z 20 puts the water in front of the tub and the
  // mermaid's hands.
  showerWaterSprite->setOpacity(0);
}

void Phase1_SwinmingView::buildTub() {
  using namespace reef;
  // The tub is a stack: back 10, water 11, spray and bubbles 12, tap 13 to 15, front 16. The
  // mermaid's body at 10 thus sits behind the water and the front, while her hands at 19 lie over
  // the rim.
  tubBackSprite = addSprite(this, "Phase1_TubeBack.png", Vec2(511, 379), 10);

  // The water fills the tub from the bottom up.
  tubWater = ProgressTimer::create(Sprite::create("Phase1_TubeWater.png"));
  if (tubWater) {
    tubWater->setType(ProgressTimer::Type::Bar);
    // Midpoint at the bottom with a change rate of (0, 1) keeps the full width and grows only the
    // height: 50 percent shows the lower half of the picture.
    tubWater->setMidpoint(Vec2(0, 0));
    tubWater->setBarChangeRate(Vec2(0, 1));
    tubWater->setPercentage(0);
    tubWater->setAnchorPoint(Vec2(0, 0.5f));
    tubWater->setPosition(-1, 375);
    addChild(tubWater, 11);
  }

  standingSpraySprite = addSprite(this, "Phase1_moveSpray1.png", Vec2(647, 241), 12);
  standingSpraySprite->setOpacity(0);
  // The two moves cancel out, so the spray floats around its place for ever; it already runs while
  // the sprite is transparent.
  standingSpraySprite->runAction(RepeatForever::create(
      Sequence::create({MoveBy::create(2.5f, Vec2(-10, -5)), MoveBy::create(2.5f, Vec2(10, 5))})));

  // Bubbles rise and fade in an endless cycle, each with its own fixed delay;
  // they stay hidden until the tap is turned on.
  for (int i = 0; i < 25; ++i) {
    bubblePoints[i] = kBubblePoints[i];
    Sprite* bubble = addSprite(this, "Phase1_Bubble.png", bubblePoints[i], 12);
    bubble->setVisible(false);
    bubble->setOpacity(0);
    // Drawn once per bubble but waited out in every round: with d = 1.5 a round takes 1.5 + 2 + 2
    // = 5.5 s. Different round lengths keep the bubbles from rising in step.
    const float d = Random::instance().range(0.0f, 3.0f);
    std::vector<FiniteTimeAction*> cycle;
    if (d > 0) cycle.push_back(DelayTime::create(d));
    cycle.push_back(CallFunc::create([bubble] { bubble->setOpacity(255); }));
    cycle.push_back(MoveBy::create(2.0f, Vec2(0, 30)));
    cycle.push_back(Spawn::create({MoveBy::create(2.0f, Vec2(0, 20)), FadeOut::create(2.0f)}));
    // Undoes the 30 + 20 points of the climb while the bubble is fully faded, so the jump is not
    // seen. If either climb changes, this must change with it, or the bubble creeps away round by
    // round.
    cycle.push_back(
        CallFunc::create([bubble] { bubble->setPosition(bubble->getPosition() + Vec2(0, -50)); }));
    bubble->runAction(RepeatForever::create(Sequence::create(cycle)));
    bubbleSprites[i] = bubble;
  }

  tapSprite = addSprite(this, "Phase1_nal.png", Vec2(512, 453), 13);
  tapKnobSprite = addSprite(this, "Phase1_nalOff.png", Vec2(567, 412), 14);
  tapWaterSprite = addSprite(this, "Phase1_nalAnim1.png", Vec2(476, 514), 15);
  // Anchored at its top edge, the water hangs from the spout: at height scale 0 it is flat, and a
  // growing scale lengthens it downwards only.
  tapWaterSprite->setAnchorPoint(Vec2(0.5f, 1));
  tapWaterSprite->setScale(1, 0);
  tapWaterSprite->setOpacity(0);
  tubFrontSprite = addSprite(this, "Phase1_TubeFront.png", Vec2(512, 378), 16);
}

void Phase1_SwinmingView::buildDecorations() {
  using namespace reef;
  // Family 1 drifts up and tilts, family 2 rocks, family 3 slides sideways;
  // the n-th piece of a family lags a little behind the one before.
  for (int i = 0; i < 9; ++i) {
    decorPoints1[i] = kDecor1Points[i];
    Sprite* s =
        addSprite(this, "Phase1_WaterDecoration1_" + std::to_string(i + 1) + ".png", decorPoints1[i], 11);
    s->setAnchorPoint(kDecor1Anchors[i]);
    // Hidden pieces already have their endless drift, so showing one takes no more than making it
    // visible.
    s->setVisible(false);
    std::vector<FiniteTimeAction*> drift;
    // The delay is part of the loop, so the lag grows with each round: piece 0 takes 6 s per
    // round, piece 8 takes 6 + 8 * 0.2 = 7.6 s.
    if (i > 0) drift.push_back(DelayTime::create(i * 0.2f));
    drift.push_back(Spawn::create({RotateTo::create(3.0f, 5), MoveBy::create(3.0f, Vec2(5, 10))}));
    drift.push_back(Spawn::create({RotateTo::create(3.0f, 5), MoveBy::create(3.0f, Vec2(-5, -10))}));
    s->runAction(RepeatForever::create(Sequence::create(drift)));
    decorSprites1[i] = s;
  }
  for (int i = 0; i < 8; ++i) {
    decorPoints2[i] = kDecor2Points[i];
    Sprite* s =
        addSprite(this, "Phase1_WaterDecoration2_" + std::to_string(i + 1) + ".png", decorPoints2[i], 11);
    s->setAnchorPoint(kDecor2Anchors[i]);
    s->setVisible(false);
    std::vector<FiniteTimeAction*> drift;
    drift.push_back(RotateTo::create(1.0f, -3));
    // The pause lies between the two swings, so later pieces rest longer at -3 degrees: 0.7 s for
    // piece 7, none for piece 0.
    if (i > 0) drift.push_back(DelayTime::create(i * 0.1f));
    drift.push_back(RotateTo::create(1.0f, 3));
    s->runAction(RepeatForever::create(Sequence::create(drift)));
    decorSprites2[i] = s;
  }
  for (int i = 0; i < 7; ++i) {
    decorPoints3[i] = kDecor3Points[i];
    Sprite* s =
        addSprite(this, "Phase1_WaterDecoration3_" + std::to_string(i + 1) + ".png", decorPoints3[i], 11);
    s->setVisible(false);
    std::vector<FiniteTimeAction*> drift;
    drift.push_back(MoveBy::create(3.0f, Vec2(20, 0)));
    // The pause comes at the right end of the slide; piece 6 waits 1.8 s there, making its round
    // 7.8 s. The opposite moves bring each piece back to its start.
    if (i > 0) drift.push_back(DelayTime::create(i * 0.3f));
    drift.push_back(MoveBy::create(3.0f, Vec2(-20, 0)));
    s->runAction(RepeatForever::create(Sequence::create(drift)));
    decorSprites3[i] = s;
  }
}

void Phase1_SwinmingView::buildToolPanels() {
  using namespace reef;
  // Left panel: shampoo, soap, spray and decoration icons, all inactive (150).
  leftToolLayer = Layer::create();
  // The code below uses the layer unchecked, so a failed create is replaced by a hand-made one.
  // After autorelease, addChild is what keeps it alive.
  if (!leftToolLayer) {
    leftToolLayer = new Layer();
    leftToolLayer->init();
    leftToolLayer->autorelease();
  }
  // The panel starts 300 points off to the left and glides in within 1 s. Once it rests at (0, 0),
  // icon positions inside it equal positions in this layer; before that they differ by the
  // remaining offset.
  leftToolLayer->setPosition(-300, 0);
  addChild(leftToolLayer, 17);
  leftToolLayer->runAction(EaseSineOut(MoveTo::create(1.0f, Vec2(0, 0))));
  addSprite(leftToolLayer, "Phase1_panel.png", Vec2(212, 338), 1);

  struct Family {
    const char* file;
    const Vec2* points;
    Vec2* memberPoints;
    Sprite** icons;
  };
  // Each row points at the member arrays themselves, so the loop below fills them through the
  // pointers.
  const Family left[] = {
      {"Phase1_panelObjShampoo", kShampooIconPoints, shampooIconPoints, shampooIcons},
      {"Phase1_panelObjSoap", kSoapIconPoints, soapIconPoints, soapIcons},
      {"Phase1_panelObjSpray", kSprayIconPoints, sprayIconPoints, sprayIcons},
      {"Phase1_panelObj", kDecorIconPoints, decorIconPoints, decorIcons},
  };
  for (const Family& f : left) {
    for (int i = 0; i < 3; ++i) {
      // For soap and i = 1, "Phase1_panelObjSoap2.png" is placed at (115, 362) and kept in
      // soapIcons[1] and soapIconPoints[1]: file numbers start at 1, indexes at 0.
      f.memberPoints[i] = f.points[i];
      f.icons[i] =
          addSprite(leftToolLayer, std::string(f.file) + std::to_string(i + 1) + ".png", f.points[i], 2);
      f.icons[i]->setOpacity(150);
    }
  }

  // Parked far off screen as well as invisible until it is carried.
  dragSpraySprite = addSprite(this, "Phase1_moveSpray3_1.png", Vec2(10000, 10000), 50);
  dragSpraySprite->setVisible(false);
  sprayDropSprite = addSprite(this, "Phase1_moveSpray3_3.png", Vec2(627, 292), 50);
  // Scale 0 hides the drop although it stays visible and opaque; it must be scaled up to be seen.
  sprayDropSprite->setScale(0);

  // Right panel: the towels.
  rightToolLayer = Layer::create();
  if (!rightToolLayer) {
    rightToolLayer = new Layer();
    rightToolLayer->init();
    rightToolLayer->autorelease();
  }
  rightToolLayer->setPosition(300, 0);
  addChild(rightToolLayer, 18);
  rightToolLayer->runAction(EaseSineOut(MoveTo::create(1.0f, Vec2(0, 0))));
  addSprite(rightToolLayer, "Phase1_panel2.png", Vec2(955, 62), 1);
  for (int i = 0; i < 3; ++i) {
    towelIconPoints[i] = kTowelIconPoints[i];
    towelIcons[i] = addSprite(rightToolLayer, "Phase1_panelObjTowel" + std::to_string(i + 1) + ".png",
                              towelIconPoints[i], 2);
    towelIcons[i]->setOpacity(150);
  }

  // z 1000 keeps the hand above the panels and the carried tools. It stays transparent until
  // setHand shows it.
  handSprite = addSprite(this, "Indication_Hand.png", Vec2(0, 0), 1000);
  handSprite->setOpacity(0);
}

void Phase1_SwinmingView::buildMermaid() {
  using namespace reef;
  heartParticles = ParticleSystem::create("HeartPartical.plist");
  if (heartParticles) {
    heartParticles->setPosition(793, 628);
    addChild(heartParticles, 10);
    // Stopped at once, so no hearts fly until setHeartPartical is called, first at 0.2 s.
    heartParticles->stopSystem();
  }

  // Everything that uses the face checks for null, so the bath still builds without the skeleton.
  mermaidFace = SkeletonNode::createWithFile("Mermaid_Face.json", "Mermaid_Face.atlas", 1.0f);
  if (mermaidFace) {
    mermaidFace->setPosition(608, 2);
    addChild(mermaidFace, 10);
    mermaidFace->addAnimation(1, "P_1_Idle", true);
    // Alpha 0 hides these two hair slots; a slot the skeleton lacks is skipped.
    if (Slot* slot = mermaidFace->findSlot("Back_hair_2")) slot->a = 0;
    if (Slot* slot = mermaidFace->findSlot("Back_hair_3")) slot->a = 0;
  }

  charBodySprite = addSprite(this, "Phase1_CharBody.png", Vec2(594, 250), 10);
  charHandSprite = addSprite(this, "Phase1_CharHand.png", Vec2(799, 264), 19);

  charOnHandSprite = addSprite(this, "Phase1_CharOnHand.png", Vec2(618, 380), 19);
  // Pivots at the bottom edge, so the hand waves from there. A round takes 2.5 s, with the 1.5 s
  // rest spent tilted at 10 degrees.
  charOnHandSprite->setAnchorPoint(Vec2(0.5f, 0));
  charOnHandSprite->runAction(RepeatForever::create(
      Sequence::create({RotateTo::create(0.5f, -10), RotateTo::create(0.5f, 10), DelayTime::create(1.5f)})));

  charFinSprite = addSprite(this, "Phase1_CharWings.png", Vec2(301, 288), 19);
  charFinSprite->setAnchorPoint(Vec2(0.2f, 0.8f));
  charFinSprite->runAction(RepeatForever::create(
      Sequence::create({RotateTo::create(0.5f, 2), RotateTo::create(0.5f, -2), RotateTo::create(0.5f, 2),
                        RotateTo::create(0.5f, -2), DelayTime::create(1.0f)})));

  thoughtSprite = addSprite(this, "Phase1_ThinkingPopUp1.png", Vec2(844, 634), 20);
  thoughtSprite->setOpacity(0);
  thoughtSprite->runAction(RepeatForever::create(
      Sequence::create({DelayTime::create(3.0f), ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)})));

  // Foam and wet hair follow the hair bone but keep their own rotation.
  auto hairSprite = [this](const char* file) {
    // Both outcomes return a usable sprite: with no skeleton or a failed create, an empty one is
    // added to the layer, so the hair members are not null and need no checks.
    SkeletonSprite* s = mermaidFace ? SkeletonSprite::create(file, mermaidFace) : nullptr;
    if (s) {
      s->AttachBone("Front_Hair", 0, -115);
      s->CanUpdateRotation(false);
    } else {
      s = new SkeletonSprite();
      s->init();
      s->autorelease();
      addChild(s, 10);
    }
    s->setOpacity(0);
    return s;
  };
  hairFoamSprite = hairSprite("Phase1_moveShampoo_bubblr.png");
  hairWetSprite = hairSprite("Phase1_moveShampooWater.png");

  dragShampooSprite = addSprite(this, "Phase1_moveShampoo1.png", Vec2(844, 634), 100);
  dragShampooSprite->setVisible(false);
  bodyFoamSprite = addSprite(this, "Phase1_moveFoa2.png", Vec2(570, 280), 99);
  bodyFoamSprite->setOpacity(0);
  // A child of the fin, so it flicks along with it; its position is in the fin's own space, not
  // the layer's. The fin must therefore be created first, as for finWetSprite.
  finFoamSprite = addSprite(charFinSprite, "Phase1_moveFoa1.png", Vec2(153, 163), 0);
  finFoamSprite->setOpacity(0);
  dragSoapSprite = addSprite(this, "Phase1_moveSoap1.png", Vec2(844, 634), 100);
  dragSoapSprite->setVisible(false);
  bodyWetSprite = addSprite(this, "Phase1_moveSoapWatre1.png", Vec2(618, 273), 100);
  bodyWetSprite->setOpacity(0);
  finWetSprite = addSprite(charFinSprite, "Phase1_moveSoapWatre2.png", Vec2(186, 160), 0);
  finWetSprite->setOpacity(0);
  dragTowelSprite = addSprite(this, "Phase1_moveTowel1.png", Vec2(606, 204), 100);
  dragTowelSprite->setVisible(false);
}

void Phase1_SwinmingView::setHand(Vec2 from, Vec2 to, int rotation, int delay) {
  using namespace reef;
  Sprite* hand = handSprite;
  // Earlier actions are not stopped here: a hand that is already bobbing needs hideHint first, or
  // the old loop goes on beside the new one.
  hand->setPosition(from);
  hand->setRotation(static_cast<float>(rotation));
  std::vector<FiniteTimeAction*> appear;
  // The delay holds back only the opacity. The bobbing below starts at once, unseen as long as the
  // hand is still transparent.
  if (delay > 0) appear.push_back(DelayTime::create(static_cast<float>(delay)));
  appear.push_back(CallFunc::create([hand] { hand->setOpacity(255); }));
  hand->runAction(Sequence::create(appear));
  hand->runAction(
      RepeatForever::create(Sequence::create({MoveTo::create(0.4f, to), MoveTo::create(0.4f, from)})));
}

void Phase1_SwinmingView::hideHint() {
  // Stopping comes first and also cancels a pending appearance from setHand, which would otherwise
  // turn the hidden hand opaque again after its delay.
  handSprite->stopAllActions();
  handSprite->setOpacity(0);
}
