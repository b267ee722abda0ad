// Baby bath: the scene layout built at set-up and the first second's timers.
#include "Phase3_BabyBath.h"

#include "activities/babybath/babybath_tools.h"
#include "app/activity_kit.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "components/screen_components.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"
#include "engine/scene/layer.h"

using namespace reef;

Scene* Phase3_BabyBath::scene() { return sceneWith<Phase3_BabyBath>(); }
Phase3_BabyBath* Phase3_BabyBath::create() { return createLayer<Phase3_BabyBath>(); }

// The build steps run in dependency order: buildCharacters makes characterLayer and baby, which
// buildEffects uses as parent and bone source, and the first tool is offered only once its button
// and the hands exist. A false result from the base class stops everything before a node is added.
bool Phase3_BabyBath::init() {
  if (!ActivityLayer::init()) return false;

  scheduleScaleMyView();
  ScaleMyView_Init();
  scheduleOnce(&Phase3_BabyBath::KeyPadTouchEnable, 2.0f);

  // This activity's own components.
  addComponent(this, particleLayer, 100);
  addSettingPanel(this, settingPanel, true, true, 0, 110);
  addComponent(this, hintLayer, 100);

  buildBackgrounds();
  buildButtons();
  buildCharacters();
  buildEffects();

  // The timers read effectNo and voiceLineNo when they fire, not when they are scheduled. Both
  // numbers are therefore set within this call, ahead of the 0.5 s timers for setSFX and setAudio.
  setToolForNextItem(0.5f, BabyTool::BubbleBath, true);
  effectNo = 1;
  scheduleOnce(&Phase3_BabyBath::setSFX, 0.5f);
  scheduleOnce(&Phase3_BabyBath::StartingVocal, 1.0f);
  voiceLineNo = 1;
  scheduleOnce(&Phase3_BabyBath::setAudio, 0.5f);
  return true;
}

void Phase3_BabyBath::buildBackgrounds() {
  // The z values split the backdrop around characterLayer, which sits at 24: pictures 1 to 3 (14,
  // 17, 18) lie behind the characters and picture 4 (30) in front of them. Index 0 stays null so
  // that an index equals its file number.
  bgSprites[1] = addSprite(this, "Phase3_Ipad_BG_1.png", {512, 384}, 14);
  bgSprites[2] = addSprite(this, "Phase3_Ipad_BG_2.png", {512, 384}, 17);
  bgSprites[3] = addSprite(this, "Phase3_Ipad_BG_3.png", {512, 384}, 18);
  bgSprites[4] = addSprite(this, "Phase3_Ipad_BG_4.png", {922, 129}, 30);
  if (bgSprites[2]) {
    // Four frames of 0.1 s each make a water loop of 0.4 s.
    std::vector<std::string> water;
    for (int i = 1; i <= 4; ++i) water.push_back(numbered("P3_WaterAnimation_IPAD%d.png", i));
    bgSprites[2]->runAction(RepeatForever::create(Animate::create(water, 0.1f)));
  }
}

void Phase3_BabyBath::buildButtons() {
  auto button = [this](const std::string& file, Vec2 pos, int z) {
    Sprite* s = addSprite(this, file, pos, z);
    if (s) s->setOpacity(150);  // dimmed until the tool is wanted
    return s;
  };
  flowerButton = button("Phase3_Button_flower.png", {970, 381}, 22);
  bubbleBathButton = button("Phase3_Button_water_sampoo.png", {53, 385}, 22);
  waterButton = button("Phase3_Button_water.png", {335, 175}, 22);

  // Entry 0 is a blank, so i matches both the file number and the header's 1..3 indexing.
  const Vec2 shampooAt[4] = {{}, {214, 220}, {128, 216}, {48, 212}};
  const Vec2 soapAt[4] = {{}, {996, 235}, {927, 229}, {988, 180}};
  const Vec2 toyAt[4] = {{}, {227, 50}, {300, 68}, {366, 86}};
  for (int i = 1; i <= 3; ++i) {
    // Positions are stored even when a picture is missing, so they never depend on the sprite
    // being there.
    shampooButtonPos[i] = shampooAt[i];
    soapButtonPos[i] = soapAt[i];
    toyButtonPos[i] = toyAt[i];
    shampooButtons[i] = button(numbered("Phase3_Button_Shampoo%d.png", i), shampooAt[i], 22);
    // Soap sits at 35, above background picture 4 (z 30), which covers the same corner; at 22 like
    // the other buttons it would be drawn behind that picture.
    soapButtons[i] = button(numbered("Phase3_Button_Soap%d.png", i), soapAt[i], 35);
    toyButtons[i] = button(numbered("Phase3_Button_Toy%d.png", i), toyAt[i], 22);
  }
}

void Phase3_BabyBath::buildCharacters() {
  // A full-canvas layer mirrored about its vertical centre line: it scales
  // about its centre and is placed by its lower-left corner.
  characterLayer = Layer::create();
  if (!characterLayer) return;
  // The mirror pivot is half of this size, (512, 384). A child's x therefore lands at 104 + 512 +
  // (512 - x) = 1128 - x: the baby at (418, -20) shows at (710, -11). Changing the size, anchor or
  // position shifts every child on screen.
  characterLayer->setContentSize(Size(1024, 768));
  characterLayer->setAnchorPoint(Vec2(0.5f, 0.5f));
  characterLayer->setIgnoreAnchorPointForPosition(true);
  characterLayer->setPosition(Vec2(104, 9));
  characterLayer->setScale(-1, 1);
  addChild(characterLayer, 24);

  baby = SkeletonNode::createWithFile("Character_baby.json", "Character_baby.atlas", 1.0f);
  if (baby) {
    baby->setPosition(Vec2(418, -20));
    characterLayer->addChild(baby, 4);
    baby->addAnimation(1, "P_3_Idle", true);
  }
  babyWater = addSprite(characterLayer, "Phase3_BabyCharWater_IPad.png", {385, 90}, 4);
  bathBubbles = ParticleSystem::create("bubbleParticle.plist");
  if (bathBubbles) {
    bathBubbles->setPosition(Vec2(408, 393));
    characterLayer->addChild(bathBubbles, 4);
    bathBubbles->setVisible(false);
  }
  mermaidFace = SkeletonNode::createWithFile("Mermaid_Face.json", "Mermaid_Face.atlas", 1.0f);
  if (mermaidFace) {
    mermaidFace->setPosition(Vec2(684, 110));
    characterLayer->addChild(mermaidFace, 0);
    // The parent's mirroring reverses the sense of a turn, so this tilt appears the opposite way
    // round on screen.
    mermaidFace->setRotation(-7);
    mermaidFace->addAnimation(1, "P_3_Idle", true);
    // Alpha 0 hides these two hair pieces while the rest of the face is drawn; a slot the skeleton
    // lacks is passed over.
    for (const char* slot : {"Back_hair_1", "Back_hair_3"})
      if (Slot* s = mermaidFace->findSlot(slot)) s->a = 0;
  }
  momBodyTop = addSprite(characterLayer, "Phase3_CharMomBodyTop.png", {629, 388}, 1);
  momBodyTail = addSprite(characterLayer, "Phase3_CharMomBodyTail.png", {676, 144}, 2);
  // Depth inside the layer runs face 0, body 1 and 2, hands 3, baby 4, hands 5. A hand at 3 passes
  // behind the baby and one at 5 in front, so the z values in buildHands decide which hands seem
  // to hold her.
  buildHands();
  flowerOnMom = addSprite(characterLayer, "CommonFlower_On_Character.png", {690, 424}, 5);
  if (flowerOnMom) flowerOnMom->setScale(1.26f);
}

void Phase3_BabyBath::buildHands() {
  // The set and number give both the file name and the slot in momHands, so each must stay below
  // 9. A failed load leaves null there, which the helpers below accept.
  auto make = [this](int set, int n, Node* parent, Vec2 pos, int z) {
    Sprite* s = addSprite(parent, numbered("Phase3_CharacterHand%d_%d.png", set, n), pos, z);
    momHands[set][n] = s;
    return s;
  };
  auto z = [](Sprite* s, int zOrder) { if (s) s->setLocalZOrder(zOrder); };
  // The position says where the anchor point lies, so the two are set together; a new anchor alone
  // would shift the picture.
  auto place = [](Sprite* s, Vec2 anchor, Vec2 pos) {
    if (!s) return;
    s->setAnchorPoint(anchor);
    s->setPosition(pos);
  };
  Node* L = characterLayer;

  make(1, 1, L, {672, 341}, 3);
  make(1, 2, L, {670, 338}, 3);

  // All four start at a shared position and depth, then single hands are adjusted. The adjustments
  // must follow make, because hand() gives null until the slot is filled.
  for (int n = 1; n <= 4; ++n) make(2, n, L, {594, 332}, 3);
  z(hand(2, 3), 5);
  z(hand(2, 4), 5);
  place(hand(2, 4), {0.9f, 0.7f}, {525, 289});
  if (hand(2, 4)) hand(2, 4)->setFlipX(true);

  make(3, 1, L, {599, 355}, 3);
  make(3, 2, L, {599, 355}, 5);

  for (int n = 1; n <= 3; ++n) make(4, n, L, {604, 365}, 3);
  place(hand(4, 3), {0.9f, 0.4f}, {497, 476});
  // Hand 4_4 is a child of 4_3, so its position is relative to that hand and it moves, turns and
  // hides with it. It is made only if the parent exists.
  if (hand(4, 3)) make(4, 4, hand(4, 3), {182, -101}, -1);

  for (int n = 1; n <= 4; ++n) make(5, n, L, {559, 391}, 3);
  z(hand(5, 3), 5);
  z(hand(5, 4), 5);
  if (hand(5, 1)) hand(5, 1)->setPosition(Vec2(547, 377));
  place(hand(5, 4), {0.9f, 0.1f}, {580, 381});

  for (int n = 1; n <= 3; ++n) make(6, n, L, {557, 502}, 3);
  if (hand(6, 2)) {
    hand(6, 2)->setPosition(Vec2(461, 574));
    hand(6, 2)->setRotation(50);
  }

  for (int n = 1; n <= 4; ++n) make(7, n, L, {558, 346}, 3);
  z(hand(7, 3), 5);
  z(hand(7, 4), 5);
  place(hand(7, 2), {0.9f, 0.9f}, {524, 358});
  place(hand(7, 4), {0.9f, 0.9f}, {594, 334});
  if (hand(7, 4)) {
    make(7, 6, hand(7, 4), {88, 59}, 0);
    make(7, 5, hand(7, 4), {88, 59}, 0);
  }

  for (int n = 1; n <= 3; ++n) make(8, n, L, {594, 329}, 3);
  z(hand(8, 2), 4);
  z(hand(8, 3), 4);
  place(hand(8, 3), {0.9f, 0.1f}, {537, 368});
  if (hand(8, 3)) make(8, 5, hand(8, 3), {103, -31}, -1);

  // Runs last so that it also catches the hands parented to other hands. Those carry their own
  // hidden flag: showing 7_5 needs both 7_5 and its parent 7_4 visible.
  for (auto& set : momHands)
    for (Sprite* s : set)
      if (s) s->setVisible(false);
}

void Phase3_BabyBath::buildEffects() {
  thinkingBubble = addSprite(this, "Phase3_ThinkingPopUp1.png", {680, 685}, 23);
  if (thinkingBubble) {
    thinkingBubble->setOpacity(0);
    // The pulse runs from the start, even while the bubble is transparent, and repeats every 3.4 s
    // (3.0 + 0.2 + 0.2). ScaleTo sets absolute sizes, so each round ends at exactly 1.0.
    thinkingBubble->runAction(RepeatForever::create(Sequence::create(
        {DelayTime::create(3.0f), ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)})));
  }
  toolSprite = addSprite(this, "Phase3_ThinkingPopUp1.png", {844, 634}, 99);
  if (toolSprite) toolSprite->setVisible(false);

  // These spots are in mirrored coordinates: spot 1 at (349, 174) shows at (779, 183).
  const Vec2 spots[6] = {{}, {349, 174}, {399, 136}, {425, 93}, {359, 32}, {552, 35}};
  for (int n = 1; n <= 5; ++n) {
    bubbleSpots[n] = spots[n];
    Sprite* s = addSprite(characterLayer, numbered("Phase3_Move_WaterShampooAnim%d.png", n), spots[n], 4);
    bubbleSprites[n] = s;
    if (!s) continue;
    s->setScale(0.8f);
    s->setOpacity(0);
    // The random delay is drawn once per bubble and kept for each repeat, so the bubbles drift out
    // of step. The two moves cancel out, which returns a bubble to its spot after every round.
    s->runAction(RepeatForever::create(Sequence::create({DelayTime::create(Random::instance().nextFloat01()),
                                                         MoveBy::create(2.0f, Vec2(-10, -5)),
                                                         MoveBy::create(2.0f, Vec2(10, 5))})));
  }

  if (characterLayer) {
    bubbleBathProgress = ProgressTimer::create(Sprite::create("Phase3_Move_WaterShampooAnimation.png"));
    if (bubbleBathProgress) {
      bubbleBathProgress->setType(ProgressTimer::Type::Bar);
      // With this midpoint and change rate the bar keeps its full width and is revealed downward
      // from its top edge as the percentage rises from 0.
      bubbleBathProgress->setMidpoint(Vec2(0, 1));
      bubbleBathProgress->setBarChangeRate(Vec2(0, 1));
      bubbleBathProgress->setAnchorPoint(Vec2(0, 0.5f));
      bubbleBathProgress->setScale(1);
      bubbleBathProgress->setPosition(Vec2(359, 132));
      characterLayer->addChild(bubbleBathProgress, 5);
      bubbleBathProgress->setPercentage(0);
    }
  }

  // Flowers belong to this layer, not characterLayer, so these are plain screen positions. All
  // eleven sprites start at (681, 250) with scale 0, and flowerSpots keeps a separate place for
  // each.
  const Vec2 fspots[12] = {{},         {681, 171}, {719, 116}, {712, 44},  {777, 42},  {844, 42},
                           {817, 42},  {674, 100}, {647, 100}, {750, 155}, {646, 162}, {692, 149}};
  for (int n = 1; n <= 11; ++n) {
    flowerSpots[n] = fspots[n];
    flowerSprites[n] = addSprite(this, numbered("Phase3_Move_Flower_%d.png", n), {681, 250}, 26);
    if (flowerSprites[n]) flowerSprites[n]->setScale(0);
  }

  shampooPour = addSprite(this, "Phase3_Move_Shampoo1_anim1.png", {732, 405}, 27);
  if (shampooPour) {
    shampooPour->setFlipX(true);
    shampooPour->setOpacity(0);
  }
  // Foam that follows one of the baby's bones without turning with it, unseen at first.
  auto foam = [this](const char* file, const char* bone, float x, float y) -> SkeletonSprite* {
    // Without the baby there is no bone to follow, so the foam members stay null and their users
    // must check.
    SkeletonSprite* f = baby ? SkeletonSprite::create(file, baby) : nullptr;
    if (f) {
      f->AttachBone(bone, x, y);
      f->CanUpdateRotation(false);
      f->setOpacity(0);
    }
    return f;
  };
  shampooFoam = foam("Phase3_Move_Shampoo_foam.png", "Hair", 5, -55);
  bowlPour = addSprite(this, "Phase3_Move_WaterBowlAnim1.png", {737, 424}, 28);
  if (bowlPour) {
    bowlPour->setOpacity(0);
    bowlPour->setFlipX(true);
  }
  soapFoam = foam("Phase3_Move_Soap_foam.png", "Face", 0, -60);
  handSprite = addSprite(this, "Indication_Hand.png", {0, 0}, 1000);
  if (handSprite) handSprite->setOpacity(0);
}

// Bounds-checked access to momHands. Null means either an index outside 1..8 or a hand that was
// not made, such as 8_4, so callers test the result.
Sprite* Phase3_BabyBath::hand(int set, int n) const {
  if (set < 1 || set > 8 || n < 1 || n > 8) return nullptr;
  return momHands[set][n];
}

// Lists only the nodes that exist, so the caller gets no null entries.
std::vector<Node*> Phase3_BabyBath::nodesHiddenInPicture() {
  std::vector<Node*> nodes;
  if (handSprite) nodes.push_back(handSprite);
  if (thinkingBubble) nodes.push_back(thinkingBubble);
  return nodes;
}

void Phase3_BabyBath::KeyPadTouchEnable(float) {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

// Has the same effect as KeyPadTouchEnable, so a change to how input is switched on belongs in
// both.
void Phase3_BabyBath::touchOnOff(float) {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

void Phase3_BabyBath::StartingVocal(float) { Audio::instance().playEffect("water pour.mp3", true); }
