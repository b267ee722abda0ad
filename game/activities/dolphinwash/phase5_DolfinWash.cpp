// The waterfall scene: backgrounds, the tray of tools and their drag copies,
// the mermaid and the dolphin, the working hands and effects of every step,
// the opening timeline, and the characters' idle and sad behaviour.
#include "phase5_DolfinWash.h"

#include <string>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "components/screen_components.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"

using namespace reef;

namespace {

// Builds the bath scene from init and then keeps its characters moving with timers. The build
// steps have a fixed order, since later ones use nodes made earlier: the character step lifts two
// backgrounds in front of the dolphin, and the effects step ties the foam to one of its bones.
// Working hands and effects are created at the start, hidden or faded, so that the bath steps only
// have to bring them out. idleCount links the idle ticks: IdelAnimtion raises it, DolfinAnimtion
// reads it, and TouchAnimation and Happy set it back to 0, so both characters change mood by the
// same count.
struct BgPlace {
  Vec2 pos;
  Vec2 anchor;
  int z;
};
// Index 1..13. Backgrounds 8 and 11 change z again once the dolphin is in.
const BgPlace kBackgrounds[14] = {
    {},
    {{512, 384}, {0.5f, 0.5f}, 5},
    {{512, 384}, {0.5f, 0.5f}, 5},
    {{512, 384}, {0.5f, 0.5f}, 5},
    {{512, 384}, {0.5f, 0.5f}, 5},
    {{233, 71}, {0.5f, 0.5f}, 70},
    {{28, 110}, {0.5f, 0.5f}, 5},
    {{732, 61}, {0.5f, 0.5f}, 5},
    {{778, 216}, {0.5f, 0.5f}, 5},
    {{556, 158}, {0.5f, 0.5f}, 5},
    {{896, 282}, {0.5f, 0}, 6},
    {{976, -10}, {0.5f, 0}, 70},
    {{966, 225}, {0.5f, 0.5f}, 6},
    {{881, 332}, {0.5f, 0.5f}, 5},
};

// Indexed by the item's number, with entry 0 unused. The drag copies start from the same entries,
// so moving an item here moves its copy too.
const Vec2 kTrayPositions[14] = {
    {},         {61, 384},   {339, 187}, {135, 250}, {225, 250}, {50, 250},  {936, 330},
    {969, 346}, {1009, 333}, {687, 70},  {568, 66},  {615, 45},  {121, 179}, {593, 57},
};

// These two tables count from 0, unlike the others here, and their lengths 6 and 7 are repeated in
// the loops of buildHandsAndEffects.
const Vec2 kSmallFlowerSpots[6] = {{459, 17}, {767, 141}, {797, 42}, {829, 111}, {878, 63}, {932, 169}};
const Vec2 kBigFlowerSpots[7] = {{499, 53},  {518, 18}, {696, 135}, {817, 29},
                                 {891, 135}, {953, 90}, {748, 76}};

// One above the body at 50. The two backgrounds that must cover the dolphin take their z from this
// value, 53 and 54, so they follow if it changes.
constexpr int kDolphinZ = 51;

}  // namespace

Scene* phase5_DolfinWash::scene() { return sceneWith<phase5_DolfinWash>(); }
phase5_DolfinWash* phase5_DolfinWash::create() { return createLayer<phase5_DolfinWash>(); }

bool phase5_DolfinWash::init() {
  if (!ActivityLayer::init()) return false;

  // 1. Input and the shared components.
  setKeypadEnabled(true);
  // Touch stays off until KeyPadTouchEnable runs at 2 s, shortly before the first popup at 2.2 s.
  setTouchEnabled(false);
  addComponent(this, Particalphase5, 10000);
  addSettingPanel(this, Settingphase5, true, true, 1);
  addComponent(this, Hintphase5, 200);

  // 2. The bubble bath is asked for first.
  popupNo = WashPopup::BubbleBath;
  toolStep = 1;
  dragTool = -1;

  // Must come before buildCharacters, which uses bgSprites 8 and 11 without a null test.
  buildBackgrounds();  // 3
  buildTray();         // 4-5
  buildCharacters();   // 6-10

  // 11. The pointing hand waits far off until the first popup.
  handSprite = addSprite(this, "Indication_Hand.png", Vec2(1000000, 1000000), 1000);
  handSprite->setScale(0.7f);
  handSprite->setRotation(250);
  handSprite->setOpacity(0);
  scheduleOnce(&phase5_DolfinWash::DisplayPopup, 2.2f);

  buildHandsAndEffects();  // 12-14

  // 15. The opening and the idle ticks.
  scheduleOnce(&phase5_DolfinWash::startingVocal, 1.0f);
  // The mermaid's tick comes every 10 s and the dolphin's every 5 s, so the dolphin reacts about
  // twice for each step of idleCount.
  schedule(&phase5_DolfinWash::IdelAnimtion, 10.0f, kRepeatForever, 0.0f);
  schedule(&phase5_DolfinWash::DolfinAnimtion, 5.0f, kRepeatForever, 0.0f);
  scheduleOnce(&phase5_DolfinWash::KeyPadTouchEnable, 2.0f);
  scheduleScaleMyView();
  ScaleMyView_Init();
  return true;
}

void phase5_DolfinWash::buildBackgrounds() {
  for (int i = 1; i <= 13; ++i) {
    Sprite* bg = addSprite(this, numbered("p5bg%d.png", i), Vec2(512, 384), 5);
    bg->setPosition(kBackgrounds[i].pos);
    // The position is where the anchor sits. Backgrounds 10 and 11 have an anchor y of 0, so their
    // y is the bottom edge: number 11 starts 10 below the screen.
    bg->setAnchorPoint(kBackgrounds[i].anchor);
    bg->setLocalZOrder(kBackgrounds[i].z);
    bgSprites[i] = bg;
  }
  // 46 pictures at 0.1 s each make a loop of 4.6 s; the water below has 4 and repeats every 0.4 s.
  bgSprites[3]->runAction(
      RepeatForever::create(Animate::create(numberedFiles("P5WaterFall_IPAD%d.png", 1, 46), 0.1f)));
  bgSprites[2]->runAction(
      RepeatForever::create(Animate::create(numberedFiles("P3_WaterAnimation_IPAD%d.png", 1, 4), 0.1f)));
}

void phase5_DolfinWash::buildTray() {
  for (int i = 1; i <= 13; ++i) {
    const int z = (i >= 9 && i <= 11) ? 56 : 50;
    Sprite* item = addSprite(this, numbered("p5_btnitem%d.png", i), kTrayPositions[i], z);
    // The tray starts dimmed. Item 2, the one for the opening step, is set to full opacity after
    // the loop.
    item->setOpacity(150);
    toolItems[i] = item;
  }
  toolItems[2]->setLocalZOrder(51);
  toolItems[2]->setOpacity(255);
  toolItems[13]->setLocalZOrder(55);  // scenery, never reacts

  // Copy 1 belongs to item 2, 2..4 to 3..5, 5..7 to 6..8, 8..10 to 9..11, 11 to 12.
  for (int i = 1; i <= 11; ++i) {
    // Both branches come to i + 1: copy 8 gives item 9. The owners run from 2 to 12, so items 1
    // and 13 get no copy.
    const int owner = i == 1 ? 2 : i + 1;
    // Waits hidden on its owner's place. Its z of 60 is above the tray's 50 to 56, so a dragged
    // tool passes over the ones still lying there.
    Sprite* copy = addSprite(this, numbered("p5_moveitem%d.png", i), kTrayPositions[owner], 60);
    copy->setVisible(false);
    dragItems[i] = copy;
  }
}

void phase5_DolfinWash::buildCharacters() {
  // 6. The body; its upper parts hang on body 2.
  bodySprites[1] = addSprite(this, "p5_body1.png", Vec2(400, 197), 50);
  bodySprites[2] = addSprite(this, "p5_body2.png", Vec2(401, 197), 50);
  for (int i = 3; i <= 4; ++i) {
    // Children of body 2, so (261, 285) is measured in that sprite's own space and the two parts
    // move with it. Body 2 has to exist first.
    bodySprites[i] = addSprite(bodySprites[2], numbered("p5_body%d.png", i), Vec2(261, 285), 50);
    bodySprites[i]->setScale(1);
  }

  // 7. The mermaid's head, mirrored.
  mermaidFace = SkeletonNode::createWithFile("Mermaid_Face.json", "Mermaid_Face.atlas", 1);
  if (mermaidFace) {
    mermaidFace->setToSetupPose();
    mermaidFace->setPosition(633, 39);
    mermaidFace->setScale(-1, 1);
    addChild(mermaidFace, 48);
    mermaidFace->setAnimation(1, "P_1_Idle", false);
    // The clips play one after another and end in a looping idle, so the face keeps moving until
    // something else is queued.
    for (const char* name : {"P_1_Idle_EB", "P_1_Idle", "P_1_Right", "P_1_Idle", "P_1_Idle_EB"})
      mermaidFace->addAnimation(1, name, false);
    mermaidFace->addAnimation(1, "P_1_Idle", true);
    // Done after setToSetupPose, because in Spine the setup pose also restores slot colours.
    // Another call to it later would bring this hair back.
    for (const char* slot : {"Back_hair_1", "Back_hair_3"})
      if (Slot* s = mermaidFace->findSlot(slot)) s->a = 0;
  }

  // 8. The dolphin; the rock and the reed in front of it.
  dolphin = SkeletonNode::createWithFile("Dolphin.json", "Dolphin.atlas", 1);
  if (dolphin) {
    dolphin->setToSetupPose();
    dolphin->setPosition(470, 92);
    dolphin->setScale(1, 1.03f);
    addChild(dolphin, kDolphinZ);
    dolphin->setAnimation(1, "Idle", true);
  }
  bgSprites[11]->setLocalZOrder(kDolphinZ + 2);
  bgSprites[8]->setLocalZOrder(kDolphinZ + 3);

  // 9. Resting hands: hand 2 stays for the whole activity.
  restHand = addSprite(this, "p5_step1_h1.png", Vec2(0, 0), 49);
  otherRestHand = addSprite(this, "p5_step1_h2.png", Vec2(569, 313), 49);
  // Raised to the body's z of 50, while the other hand stays at 49, behind the body.
  restHand->setLocalZOrder(50);
  restHand->setPosition(396, 295);

  // 10. The thought bubbles, folded away.
  for (int i = 1; i <= 6; ++i) {
    popupSprites[i] = addSprite(this, numbered("p5_popupitm%d.png", i), Vec2(620, 635), 50);
    // Scale 0 keeps them out of sight although they are visible nodes, so a scale action is enough
    // to open one.
    popupSprites[i]->setScale(0);
  }
}

void phase5_DolfinWash::buildHandsAndEffects() {
  // Two ways of waiting are used below. Nodes from hidden are opaque but not visible and need
  // setVisible; nodes from faded are visible with opacity 0 and need a fade. Using the wrong call
  // on one leaves it unseen.
  auto hidden = [this](const std::string& file, Vec2 pos, int z) {
    Sprite* s = addSprite(this, file.c_str(), pos, z);
    s->setScale(1);
    s->setVisible(false);
    return s;
  };
  auto faded = [this](const char* file, Vec2 pos, int z) {
    Sprite* s = addSprite(this, file, pos, z);
    s->setOpacity(0);
    return s;
  };

  // 12. Working hands of each step.
  for (int i = 1; i <= 4; ++i)
    bathHands[i] = hidden(numbered("p5_step2_h%d.png", i), Vec2(468, 286), i == 3 ? 50 : 51);
  for (int i = 1; i <= 2; ++i) flowerHands[i] = hidden(numbered("p5_step3_h%d.png", i), Vec2(494, 278), 51);
  for (int i = 1; i <= 7; ++i)
    shampooHands[i] = hidden(numbered("p5_step4_h%d.png", i), i == 7 ? Vec2(550, 330) : Vec2(506, 337),
                             (i >= 4 && i <= 6) ? 55 : 56);
  // Indexed by hand number, entry 0 unused. Hand 4 starts far off the screen, so it needs a
  // position as well as being made visible.
  const Vec2 showerSpots[7] = {{},         {547, 383}, {547, 383}, {547, 383}, {10000, 10000},
                               {538, 372}, {550, 415}};
  for (int i = 1; i <= 6; ++i)
    showerHands[i] = hidden(numbered("p5_step6_h%d.png", i), showerSpots[i], i >= 4 ? 50 : 52);
  for (int k = 1; k <= 3; ++k) {
    // The picture numbers are odd: k = 1, 2, 3 loads h1, h3 and h5.
    soapHands[k] = hidden(numbered("p5_step7_h%d.png", 2 * k - 1), Vec2(558, 322), 52);
    toyHands[k] = hidden(numbered("p5_step8_h%d.png", 2 * k - 1), Vec2(520, 325), 52);
  }

  // The bubble bath's bowl and the foam it leaves in the tub.
  pouringBowl = hidden("p5_bowlanim1.png", Vec2(525, 76), 51);
  tubFoam = faded("p5_bowlanim6.png", Vec2(732, 68), 51);

  // The flowers: the basket in the hand, and the flowers floating in the water.
  flowerBasket = hidden("p5_flower1.png", Vec2(506, 244), 50);
  for (int i = 0; i < 6; ++i) smallFlowers[i] = faded("p5_flower3.png", kSmallFlowerSpots[i], 55);
  for (int i = 0; i < 7; ++i) bigFlowers[i] = faded("p5_flower2.png", kBigFlowerSpots[i], 55);
  characterFlower = addSprite(this, "CommonFlower_On_Character.png", Vec2(448, 388), 59);

  // The shampoo streams, mirrored like the mermaid.
  pinkStream = hidden("p5_pinksh1.png", Vec2(591, 302), 55);
  orangeStream = hidden("p5_orangesh1.png", Vec2(591, 302), 55);
  purpleStream = hidden("p5_purplesh1.png", Vec2(591, 302), 55);
  // Has to follow hidden, which sets the scale to 1 and would undo the mirroring. The same goes
  // for showerSprite below.
  for (Sprite* s : {pinkStream, orangeStream, purpleStream}) s->setScaleX(-1);

  showerSprite = hidden("Phase3_Move_WaterBowlAnim1.png", Vec2(656, 293), 53);
  showerSprite->setScale(-0.8f, 0.8f);

  // 13. The foam follows the dolphin's back, position only.
  if (dolphin) {
    foamSprite = SkeletonSprite::create("p5_shampoofoam.png", dolphin);
    if (foamSprite) {
      foamSprite->CanUpdatePosition(true);
      foamSprite->CanUpdateRotation(false);
      foamSprite->CanUpdateScaling(false);
      foamSprite->setScale(1);
      foamSprite->setOpacity(0);
      // The foam sits at an offset of (85, -70) from the bone. With rotation and scaling switched
      // off above, it moves with the back but keeps its own angle and size.
      foamSprite->AttachBone("bone9", 85, -70);
    }
  }

  // 14. Soap bubbles, waiting.
  bubbleParticles = ParticleSystem::create("bubbleParticle.plist");
  if (bubbleParticles) {
    bubbleParticles->setScale(0.6f);
    bubbleParticles->setPosition(620, 313);
    addChild(bubbleParticles, 51);
    // Stopped right after it is added, so no bubbles come out until the system is started again.
    bubbleParticles->stopSystem();
  }
}

void phase5_DolfinWash::TouchEnable(float) { setTouchEnabled(true); }

void phase5_DolfinWash::KeyPadTouchEnable(float) {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

std::vector<Node*> phase5_DolfinWash::nodesHiddenInPicture() {
  std::vector<Node*> nodes{handSprite};
  // Counts from 1, as slot 0 of popupSprites is not filled here.
  for (int i = 1; i <= 6; ++i) nodes.push_back(popupSprites[i]);
  return nodes;
}

// --- characters --------------------------------------------------------------

void phase5_DolfinWash::startingVocal(float) {
  Audio& audio = Audio::instance();
  audio.playEffect("water pour.mp3", true);
  audio.playEffect("Water Ambiance.mp3", true);
  audio.playEffect("HEY DOLPHINE IT'S YOUR BATH TIME.mp3");
  if (mermaidFace) {
    mermaidFace->addAnimation(1, "P_1_Happy", false);
    mermaidFace->addAnimation(1, "P_1_Idle", true);
  }
}

void phase5_DolfinWash::IdelAnimtion(float) {
  ++idleCount;
  Audio::instance().playEffect("after any activity.mp3");
  // After the end the mermaid keeps what she plays; only the sound goes on.
  if (isLevelDone == 1 || !mermaidFace) return;
  // After a reset, ticks 1 and 2 bring glances and tick 3 the first sadness. With 10 s between
  // ticks, that is 20 to 30 s after the reset, depending on where in the interval it fell.
  if (idleCount <= 2) {
    for (const char* name : {"P_1_Idle_EB", "P_1_Left", "P_1_Idle", "P_1_Right", "P_1_Idle", "P_1_Idle_EB"})
      mermaidFace->addAnimation(1, name, false);
    mermaidFace->addAnimation(1, "P_1_Idle", true);
  } else {
    for (const char* name : {"P_1_Sad", "P_1_Right_Sad", "P_1_Sad", "P_1_Sad_EB", "P_1_Sad", "P_1_Up_Sad",
                             "P_1_Sad_EB", "P_1_Up_Sad", "P_1_Sad", "P_1_Right_Sad"})
      mermaidFace->addAnimation(1, name, false);
    // The sad loop is the last in the queue, so she stays sad until a reset and a new animation.
    mermaidFace->addAnimation(1, "P_1_Sad", true);
  }
}

void phase5_DolfinWash::DolfinAnimtion(float) {
  if (!dolphin) return;
  // Reads the count but does not raise it; otherwise this faster tick would bring on the sadness
  // early.
  if (idleCount <= 2) {
    dolphin->addAnimation(1, "Idle_EB", false);
    dolphin->addAnimation(1, "Idle", true);
  } else {
    // Bored: the dolphin comes to rest between the ticks.
    dolphin->addAnimation(1, "Idle", false);
  }
}

void phase5_DolfinWash::TouchAnimation() {
  // Reset before the null test, because the dolphin's mood depends on the count even when there is
  // no mermaid. Happy does the same.
  idleCount = 0;
  if (!mermaidFace) return;
  mermaidFace->addAnimation(1, "P_1_Cross_Right", true);
  mermaidFace->addAnimation(1, "P_1_Idle", true);
}

void phase5_DolfinWash::Happy() {
  hidePanel();
  idleCount = 0;
  if (!mermaidFace) return;
  mermaidFace->addAnimation(1, "P_1_Happy", false);
  mermaidFace->addAnimation(1, "P_1_Idle", true);
}
