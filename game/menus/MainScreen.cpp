/*
 * Puts together the opening screen, animates it and answers its touches. init builds the picture
 * back to front and starts a staggered set of timers that release the input locks, free the title
 * and keep the mermaid and the buttons moving. A touch goes through onTouchesBegan, which asks
 * areaTable what is open at that moment and runs the first area that matches. Short-lived flags
 * (isTouchLocked, isTitleBusy, isCharBusy) are raised by an action and lowered by a timer, so
 * whoever raises one must also schedule its release. Leaving for the level selection is likewise
 * delayed: the play touch sets nextAction, and callFunction reads it a second later.
 */
#include "MainScreen.h"

#include <string>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "app/host_bridge.h"
#include "app/strings.h"
#include "app/transition_round_fade.h"
#include "components/MyEffect.h"
#include "components/ParticleSetup.h"
#include "components/screen_components.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"
#include "engine/scene/particle_system.h"
#include "menus/LevelScreen.h"

#ifndef TL_TITLE_KEY_1
// The guards let a build supply its own values. The three title values are lookup keys passed to
// ZelMultiLanguageString in buildTitle, not text that is drawn as it stands.
#define TL_TITLE_KEY_1 "Tide"
#endif
#ifndef TL_TITLE_KEY_2
#define TL_TITLE_KEY_2 "lune"
#endif
#ifndef TL_TITLE_KEY_3
#define TL_TITLE_KEY_3 "Mermaid Care"
#endif
#ifndef TL_MORE_APPS_URL
#define TL_MORE_APPS_URL "market://search?q=pub:Quillaby"
#endif

using namespace reef;

namespace {
constexpr const char* kClick = "Other button.mp3";
constexpr const char* kTitleVoice = "tidelune.mp3";

// A wait that may be zero: an instant no-op then, so no interval has length 0.
FiniteTimeAction* wait(float seconds) {
  // buildBubbles draws its delay from a range that starts at 0, so both branches must yield an
  // action that can stand in a sequence.
  if (seconds > 0) return DelayTime::create(seconds);
  return CallFunc::create([] {});
}

// The kit's addSprite, then scaled.
Sprite* addScaledSprite(Node* parent, const std::string& file, Vec2 at, float scale, int z) {
  // A null sprite is handed back as it is, which is why callers that go on to use the result test
  // it first.
  Sprite* sprite = addSprite(parent, file, at, z);
  if (sprite) sprite->setScale(scale);
  return sprite;
}

// Button press: a quick eased squeeze to `to` and back.
void press(Node* button, float to) {
  // The easing spans the whole 0.5 s sequence, not each half. A `to` above 1 swells the button
  // instead, as the voice and play buttons do with 1.1. It ends at scale 1, so it suits only nodes
  // that rest at that scale.
  if (!button) return;
  button->runAction(EaseBackInOut(Sequence::create({ScaleTo::create(0.25f, to), ScaleTo::create(0.25f, 1.0f)})));
}

void pulse(Node* node) {
  if (node) node->runAction(Sequence::create({ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)}));
}

// The angles are absolute: the node finishes upright whatever its rotation was at the start.
void wobble(Node* node) {
  if (node)
    node->runAction(Sequence::create(
        {RotateTo::create(0.2f, -15), RotateTo::create(0.2f, 15), RotateTo::create(0.2f, 0)}));
}

// Start points for the rising bubbles. The count must stay in step with the loop in buildBubbles
// and with the two 30-element arrays in the class.
const Vec2 kBubblePoints[30] = {
    {524, 252}, {542, 253}, {559, 253}, {574, 257}, {591, 260}, {608, 262}, {624, 268}, {643, 273},
    {648, 284}, {642, 295}, {661, 298}, {679, 299}, {695, 299}, {711, 299}, {725, 296}, {736, 290},
    {743, 275}, {751, 263}, {765, 258}, {782, 255}, {799, 255}, {814, 252}, {830, 244}, {839, 238},
    {851, 233}, {1014, 263}, {530, 248}, {579, 252}, {631, 264}, {663, 293}};
}  // namespace

Scene* MainScreen::scene() { return sceneWith<MainScreen>(); }
MainScreen* MainScreen::create() { return createLayer<MainScreen>(); }

// buildTitle uses the answer to decide which form of the title is made visible, and areaTable then
// follows that visibility.
bool MainScreen::usesTitlePicture(int language) {
  for (int n : {2, 10, 13, 15, 19, 21, 26, 29, 34, 41, 54})
    if (n == language) return true;
  return false;
}

// Order matters in here: titleSprite has to exist before buildTitle runs, because buildTitle is
// what reveals it, and the locks are set before the timers that lift them.
bool MainScreen::init() {
  if (!GameLayer::init()) return false;

  // An invisible full-screen button swallows touches for the first 1.5 s.
  if (MenuItemImage* blocker = MenuItemImage::create("Complete_PopupBg.png", "Complete_PopupBg.png",
                                                     [](MenuItem*) {})) {
    blocker->setScale(5, 5);
    blocker->setTag(1000);
    blocker->setName("blocker");
    blocker->setOpacity(0);
    blockerMenu = Menu::create({blocker});
  }
  if (blockerMenu) {
    // Anchored at its corner, the menu's position is where its items' origin lies.
    blockerMenu->setAnchorPoint(Vec2(0, 0));
    blockerMenu->setPosition(Vec2(512, 384));
    addChild(blockerMenu, 10000);
    // The callback captures the menu pointer alone, so it does not depend on the screen object;
    // the menu itself runs the action.
    Menu* menu = blockerMenu;
    // Out of the way after 1.5 s. It is also switched off then: a node
    // scaled to 0 has no inverse transform to hit-test touches with.
    blockerMenu->runAction(Sequence::create({DelayTime::create(1.5f), CallFunc::create([menu] {
                                               menu->setScale(0);
                                               menu->setEnabled(false);
                                             }),
                                             Place::create(Vec2(10000, 10000))}));
  }

  // The water loop is never stopped by the screens that start it; start it only
  // when no earlier screen left one running, so visits do not stack copies.
  if (!Audio::instance().liveLoopOf("water sound.mp3")) Audio::instance().playEffect("water sound.mp3", true);

  // Two locks are set together, this flag for areaTable and the layer's own touch switch below.
  // touchOnOff lifts both after 1 s, while the blocker stays in place until 1.5 s.
  isTouchLocked = true;
  addComponent(this, parOBJ, 1000);

  setTouchEnabled(false);
  scheduleOnce(&MainScreen::titleVocal, 0.5f);
  scheduleOnce(&MainScreen::touchOnOff, 1.0f);
  scheduleOnce(&MainScreen::titleSound, 3.5f);
  // The voice starts at 0.5 s and the title is freed at 3.5 s, which gives the same 3 s pause that
  // a touch on the title sets. Until then a touch cannot start the voice a second time.
  isTitleBusy = true;
  // The play touch sets this flag. Clearing it here means the popup is scheduled once per trip to
  // the level selection, not on each later visit.
  if (isLevelScreen) {
    isLevelScreen = false;
    scheduleOnce(&MainScreen::showCustomPopup, 1.0f);
  }

  // Stacking order of this layer's children: background 0, character 4, background pieces 4 to 7,
  // plates and title 10, buttons 11, bubble sprites 12, particles from 100 up.
  addScaledSprite(this, "MainScreen_Background.png", Vec2(512, 384), 1, 0);
  if (ParticleSystem* bubbles = ParticleSystem::create("p4WaterBubble.plist")) {
    bubbles->setPosition(Vec2(512, 0));
    bubbles->setScale(1);
    addChild(bubbles, 100);
  }

  // The picture is chosen from the current setting, so a switch turned off earlier still shows as
  // off. The button starts below the screen at y -100 and springs up to 65, while its plate stays
  // put underneath.
  soundButton = addScaledSprite(
      this, musicBG == 1 ? "MainScreen_sound-on-button.png" : "MainScreen_sound-off-button.png",
      Vec2(425, -100), 1, 11);
  if (soundButton) soundButton->runAction(EaseElasticOut(MoveTo::create(2.0f, Vec2(425, 65))));
  addScaledSprite(this, "MainScreen_Button_Plate.png", Vec2(425, 35), 1, 10);

  voiceButton = addScaledSprite(
      this, musicVocal == 1 ? "MainScreen_vocal-on-button.png" : "MainScreen_vocal-off-button.png",
      Vec2(1100, 65), 1, 11);
  if (voiceButton) voiceButton->runAction(EaseElasticOut(MoveTo::create(2.0f, Vec2(595, 65))));
  addScaledSprite(this, "MainScreen_Button_Plate.png", Vec2(590, 35), 1, 10);

  // This button has no entry movement, so it has no running action at rest; areaTable relies on
  // that to accept touches on it.
  moreAppsButton = addScaledSprite(this, "HomeMoreApp.png", Vec2(965, 700), 1, 10);

  playButton = addScaledSprite(this, "MainScreen_play-button.png", Vec2(275, 0), 1, 11);
  if (playButton) playButton->runAction(EaseElasticOut(MoveTo::create(2.0f, Vec2(275, 311))));

  titleSprite = addScaledSprite(this, "MainScreen_title.png", Vec2(337, 768), 1, 10);
  if (titleSprite) {
    titleSprite->runAction(EaseElasticOut(MoveTo::create(2.0f, Vec2(337, 592))));
    // Hidden at first; buildTitle shows it only for the languages that use the picture.
    titleSprite->setVisible(false);
  }

  buildTitle();
  buildCharacter();
  buildBubbles();
  buildBackgroundPieces();

  if (ParticleSystem* bubbles = ParticleSystem::create("Water_Bubble_Particle2.plist")) {
    bubbles->setScale(1);
    addChild(bubbles, 10000);
  }

  schedule(&MainScreen::characterEyeBlink, 3.0f, 10000, 1.0f);
  schedule(&MainScreen::randomEffects, 2.0f, 10000000, 2.0f);

  ScaleMyView_Init();
  scheduleScaleMyView();
  scheduleOnce(&MainScreen::setKeyPadTouch, 2.0f);
  return true;
}

void MainScreen::buildTitle() {
  titleLayer = Layer::create();
  if (!titleLayer) return;
  // The layer starts 50 units high and slides to the origin, so the label positions match screen
  // positions only once the slide is over. areaTable converts the boxes for that reason.
  titleLayer->setPosition(Vec2(0, 50));
  addChild(titleLayer, 10);
  titleLayer->runAction(EaseElasticOut(MoveTo::create(2.0f, Vec2(0, 0))));

  // Holding the address of each member lets one loop create and store all three labels.
  struct Line {
    Label** field;
    const char* key;
    float size;
    Vec2 at;
  };
  const Line lines[3] = {{&titleLine1, TL_TITLE_KEY_1, 95, Vec2(318, 692)},
                         {&titleLine2, TL_TITLE_KEY_2, 75, Vec2(317, 602)},
                         {&titleLine3, TL_TITLE_KEY_3, 55, Vec2(313, 522)}};
  for (const Line& line : lines) {
    Label* label = Label::create(ZelMultiLanguageString(line.key), "Arial", line.size);
    *line.field = label;
    if (!label) continue;
    label->setPosition(line.at);
    label->setColor(Color3B{161, 0, 114});
    label->enableShadow(Vec2(4, 4), 150, 0);
    label->setVisible(false);
    // This repeats for ever with a 5.4 s cycle, so a label is never without a running action. That
    // is why the title's touch guard is isTitleBusy and not an action count.
    label->runAction(RepeatForever::create(Sequence::create(
        {DelayTime::create(5.0f), ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)})));
    titleLayer->addChild(label, 1);
  }

  if (usesTitlePicture(LanguageID)) {
    if (titleSprite) titleSprite->setVisible(true);
  } else {
    for (Label* label : {titleLine1, titleLine2, titleLine3})
      if (label) label->setVisible(true);
  }

  // Some languages need smaller lines: {line 1, line 2, line 3} reductions.
  float less[3] = {0, 0, 0};
  // Language 4, for example, goes from 95, 75 and 55 down to 75, 60 and 45. Language 42 gets 80
  // and 68 and keeps 55, since a reduction of 0 leaves the line alone.
  switch (LanguageID) {
    case 4: less[0] = 20; less[1] = 15; less[2] = 10; break;
    case 8:
    case 42: less[0] = 15; less[1] = 7; break;
    case 25:
    case 47: less[2] = 10; break;
    case 27:
    case 53: less[0] = less[1] = less[2] = 10; break;
    default: break;
  }
  Label* labels[3] = {titleLine1, titleLine2, titleLine3};
  for (int i = 0; i < 3; ++i)
    if (labels[i] && less[i] > 0) labels[i]->setFontSize(labels[i]->getFontSize() - less[i]);
}

// The pieces are stacked by order inside their own layer: tub back 1, face 2, body 3, lifted hand
// 5, water 10, tub front 11, resting hand 12. The water and the front therefore cover the body,
// which makes her sit in the tub.
void MainScreen::buildCharacter() {
  characterLayer = Layer::create();
  if (!characterLayer) return;
  addChild(characterLayer, 4);
  Layer* layer = characterLayer;

  addScaledSprite(layer, "Phase1_moveShower.png", Vec2(721, 431), 1, 1);
  addScaledSprite(layer, "Phase1_TubeBack.png", Vec2(623, 368), 1, 1);
  addScaledSprite(layer, "Phase1_nal.png", Vec2(588, 382), 0.7f, 15);
  addScaledSprite(layer, "Phase1_nalOff.png", Vec2(624, 354), 0.8f, 16);
  addScaledSprite(layer, "Phase1_CharBody.png", Vec2(698, 248), 0.91f, 3);

  faceSkeleton = SkeletonNode::createWithFile("Mermaid_Face.json", "Mermaid_Face.atlas", 1.0f);
  if (faceSkeleton) {
    faceSkeleton->setPosition(Vec2(693, -15));
    faceSkeleton->setScale(1);
    layer->addChild(faceSkeleton, 2);
    // Every face animation uses track 1, so the looks started later take the place of this idle
    // loop instead of mixing with it.
    faceSkeleton->addAnimation(1, "P_1_Idle", true);
  }

  if (Sprite* wings = addScaledSprite(layer, "Phase1_CharWings.png", Vec2(431, 282), 0.91f, 3)) {
    // Rotation turns about the anchor, so this sets the hinge of the swing. The swing starts and
    // ends at -3 degrees, which lets the 3 s cycle repeat without a jump.
    wings->setAnchorPoint(Vec2(0.2f, 0.8f));
    wings->setRotation(-3);
    wings->runAction(RepeatForever::create(Sequence::create(
        {RotateTo::create(0.5f, -6), RotateTo::create(0.5f, -3), RotateTo::create(0.5f, -6),
         RotateTo::create(0.5f, -3), DelayTime::create(1.0f)})));
  }
  addScaledSprite(layer, "Phase1_CharHand.png", Vec2(887, 260), 0.91f, 12);
  if (Sprite* lifted = addScaledSprite(layer, "Phase1_CharOnHand.png", Vec2(720, 368), 1, 5)) {
    lifted->setAnchorPoint(Vec2(0.5f, 0));
    lifted->runAction(RepeatForever::create(Sequence::create(
        {RotateTo::create(0.5f, -10), RotateTo::create(0.5f, 10), DelayTime::create(1.5f)})));
  }
  addScaledSprite(layer, "Phase1_TubeWater.png", Vec2(625, 364), 0.91f, 10);
  addScaledSprite(layer, "Phase1_TubeFront.png", Vec2(625, 364), 0.91f, 11);
}

// Each bubble loops through wait, rise and fade. The moves add up to 30 + 20 = 50 units, and the
// last step takes off the same 50, so a change to one distance must be matched in the others or
// the bubbles drift.
void MainScreen::buildBubbles() {
  for (int i = 0; i < 30; ++i) {
    bubblePoints[i] = kBubblePoints[i];
    Sprite* bubble = addScaledSprite(this, "Phase1_Bubble.png", bubblePoints[i], 1, 12);
    bubbleSprites[i] = bubble;
    if (!bubble) continue;
    // Invisible until its first wait is over. The fade brings the opacity back to 0, so the drop
    // to the start point is not seen.
    bubble->setOpacity(0);
    // Drawn once per bubble and kept for each round, so a cycle lasts 4 s plus this delay and the
    // bubbles stay out of step with one another.
    const float d = Random::instance().range(0.0f, 3.0f);
    // Rise, fade out near the top, then drop back to the start point.
    bubble->runAction(RepeatForever::create(Sequence::create(
        {wait(d), CallFunc::create([bubble] { bubble->setOpacity(255); }), MoveBy::create(2.0f, Vec2(0, 30)),
         Spawn::create({MoveBy::create(2.0f, Vec2(0, 20)), FadeOut::create(2.0f)}),
         CallFunc::create([bubble] { bubble->setPosition(bubble->getPosition() + Vec2(0, -50)); })})));
  }
}

void MainScreen::buildBackgroundPieces() {
  const Vec2 at[4] = {{80, 229}, {929, 1}, {77, -2}, {512, 75}};
  for (int i = 1; i <= 4; ++i) {
    // The picture numbers run from 1 and the array from 0. Order 8 - i puts piece 1 at 7 and piece
    // 4 at 4, so lower numbers lie in front.
    Sprite* piece = addScaledSprite(this, "MS_BGObject_" + std::to_string(i) + ".png", at[i - 1], 1, 8 - i);
    bgObjectSprites[i - 1] = piece;
    // The fourth piece stands still; the other three sway about the middle of their bottom edge.
    if (!piece || i == 4) continue;
    piece->setAnchorPoint(Vec2(0.5f, 0));
    const float d1 = Random::instance().range(1.8f, 2.3f);
    const float d2 = Random::instance().range(1.8f, 2.3f);
    piece->runAction(RepeatForever::create(Sequence::create({RotateTo::create(d1, -2), RotateTo::create(d2, 2)})));
  }
}

void MainScreen::titleVocal(float /*dt*/) { Audio::instance().playEffect(kTitleVoice); }

// Lifts both locks set in init; lifting just one would leave the screen deaf to touches.
void MainScreen::touchOnOff(float /*dt*/) {
  isTouchLocked = false;
  setTouchEnabled(true);
}

// Plays nothing: it only ends the pause during which the title ignores touches.
void MainScreen::titleSound(float /*dt*/) { isTitleBusy = false; }
void MainScreen::showCustomPopup(float /*dt*/) { demoClass::ZELPromotion_ShowHomeScreenPopup(true); }
void MainScreen::setKeyPadTouch(float /*dt*/) { setKeypadEnabled(true); }
void MainScreen::charExpSound(float /*dt*/) { Audio::instance().playEffect("after any activity.mp3"); }
void MainScreen::charAnimStop(float /*dt*/) { isCharBusy = false; }

void MainScreen::callFunction(float /*dt*/) {
  // Only the value 1, set by the play touch, leads anywhere; the initial 0 makes this do nothing.
  if (nextAction == 1) replaceWithRoundFade(LevelScreen::scene());
}

// Picks a random look for the face, then queues the idle loop behind it so the face does not stay
// in the look.
void MainScreen::characterEyeBlink(float /*dt*/) {
  // A sound still pending from the previous look is dropped, so it cannot play over the new one.
  unschedule(&MainScreen::charExpSound);
  if (!faceSkeleton) return;
  faceSkeleton->setToSetupPose();
  // Of the seven values, 1 and 3 look left, 2 down and 4 right, while 0, 5 and 6 keep the default.
  // The sound follows for 1 to 5, so 5 gives the default look with a sound.
  const uint32_t r = randomU32() % 7;
  const char* look = "P_1_Idle_EB";
  switch (r) {
    case 1:
    case 3: look = "P_1_Left"; break;
    case 2: look = "P_1_Down"; break;
    case 4: look = "P_1_Right"; break;
    default: break;
  }
  faceSkeleton->addAnimation(1, look, false);
  if (r != 0 && r != 6) scheduleOnce(&MainScreen::charExpSound, 0.7f);
  faceSkeleton->addAnimation(1, "P_1_Idle", true);
}

void MainScreen::charAnimation(int type) {
  // While one reaction is running, further requests are dropped, not queued. The caller's other
  // effects, such as switching the sound, still happen.
  if (isCharBusy) return;
  const char* name = nullptr;
  switch (type) {
    case 2: name = "P_1_Left"; break;
    case 3: name = "P_1_Cross_Right"; break;
    case 4: name = "P_1_Happy"; break;
    case 5: name = "P_1_Down"; break;
    // An unknown type leaves before isCharBusy is raised, so no state changes.
    default: return;
  }
  isCharBusy = true;
  schedule(&MainScreen::characterEyeBlink, 3.0f, 10000, 1.0f);
  scheduleOnce(&MainScreen::charAnimStop, 1.5f);
  if (faceSkeleton) {
    // setAnimation cuts in at once, so the reaction answers the touch directly, whereas
    // characterEyeBlink only queues its looks.
    faceSkeleton->setAnimation(1, name, false);
    faceSkeleton->addAnimation(1, "P_1_Idle", true);
  }
}

// Values 0 and 1 do nothing, so about one tick in five is quiet. The play button and the title
// picture get three values each, the two switches one each. The odd bit matters only for 2, 3 and
// 4.
void MainScreen::randomEffects(float /*dt*/) {
  const bool odd = (randomU32() & 1u) != 0;
  const uint32_t k = randomU32() % 10;
  switch (k) {
    case 2: odd ? pulse(soundButton) : wobble(soundButton); break;
    case 3: odd ? pulse(voiceButton) : wobble(voiceButton); break;
    case 4:
      if (playButton) odd ? MyEffect::BouncingJelly(playButton, 0.5f, 0.5f) : MyEffect::ShakingJelly(playButton, 0.5f, 0.5f);
      break;
    case 5: MyEffect::SimpleJelly(playButton, 0.5f, 0.5f); break;
    case 6: MyEffect::SmartJelly(playButton, 0.5f, 0.5f); break;
    // The title picture wobbles even while it is hidden.
    case 7: MyEffect::BouncingJelly(titleSprite, 0.5f, 0.5f); break;
    case 8: MyEffect::SimpleJelly(titleSprite, 0.5f, 0.5f); break;
    case 9: MyEffect::SmartJelly(titleSprite, 0.5f, 0.5f); break;
    default: break;
  }
}

void MainScreen::OpenMoreAPP() { demoClass::OpenURL(TL_MORE_APPS_URL); }

// Built afresh from the current state for each touch, so an area opens or closes as soon as its
// flag, visibility or action changes.
AreaTable MainScreen::areaTable() const {
  AreaTable t;
  const bool open = !isTouchLocked;
  // The press animation counts as a running action, so a second touch within its 0.5 s does not
  // open the page again.
  t.addNode(kMoreApps, "more apps", moreAppsButton,
            open && moreAppsButton && moreAppsButton->getNumberOfRunningActions() == 0);
  t.addNode(kTitle, "title", titleSprite, open && titleSprite && titleSprite->isVisible() && !isTitleBusy);
  // The title's text lines sit in their own (sliding) layer: their boxes are
  // brought into this layer's space.
  const bool lines = open && titleLayer && titleLine1 && titleLine1->isVisible() && !isTitleBusy;
  const Label* const titleLines[3] = {titleLine1, titleLine2, titleLine3};
  const char* const names[3] = {"title line 1", "title line 2", "title line 3"};
  for (int i = 0; i < 3; ++i) {
    const Label* line = titleLines[i];
    const Rect box = line && titleLayer ? titleLayer->nodeToParentTransform().apply(line->getBoundingBox()) : Rect();
    // Adding i to the first id relies on the three title line ids being consecutive in the Area
    // enum. A missing line gets an empty, closed area.
    t.add(kTitleLine1 + i, TouchArea::touch(names[i], box), lines && line);
  }
  t.addNode(kSound, "sound", soundButton, open);
  t.addNode(kVoice, "voice", voiceButton, open);
  t.addNode(kPlay, "play", playButton, open);
  return t;
}

void MainScreen::onTouchesBegan(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  // One table serves the whole touch, so changes made by a branch cannot make a second area match.
  // The order of the tests below decides which area wins where two overlap.
  const AreaTable areas = areaTable();
  auto hit = [&](int area) { return areas.takes(area, touchPoint); };
  Audio& audio = Audio::instance();

  if (hit(kMoreApps)) {
    audio.playEffect(kClick);
    press(moreAppsButton, 0.9f);
    OpenMoreAPP();
    return;
  }
  if (hit(kTitle)) {
    charAnimation(2);
    isTitleBusy = true;
    scheduleOnce(&MainScreen::titleSound, 3.0f);
    // No null test is needed: areaTable opens this area only when titleSprite exists and is
    // visible.
    titleSprite->runAction(
        Sequence::create({RotateTo::create(0.6f, -7), RotateTo::create(0.6f, 7), RotateTo::create(0.6f, 0)}));
    audio.playEffect(kTitleVoice);
    return;
  }
  if (hit(kTitleLine1) || hit(kTitleLine2) || hit(kTitleLine3)) {
    charAnimation(2);
    isTitleBusy = true;
    scheduleOnce(&MainScreen::titleSound, 3.0f);
    for (Label* line : {titleLine1, titleLine2, titleLine3})
      if (line)
        line->runAction(Sequence::create(
            {EaseBounceOut(ScaleTo::create(0.2f, 0.8f)), EaseBounceOut(ScaleTo::create(0.2f, 1.0f))}));
    audio.playEffect(kTitleVoice);
    return;
  }
  if (hit(kSound)) {
    charAnimation(3);
    press(soundButton, 0.9f);
    // Only the music volume changes and the music is not stopped. The click is an effect, so it
    // does not depend on this volume. The flag also tells init which picture to show next time.
    if (musicBG == 1) {
      musicBG = 0;
      audio.setBackgroundMusicVolume(0);
      soundButton->setTexture("MainScreen_sound-off-button.png");
      audio.playEffect(kClick);
    } else {
      musicBG = 1;
      audio.playEffect(kClick);
      audio.setBackgroundMusicVolume(1.0f);
      soundButton->setTexture("MainScreen_sound-on-button.png");
    }
  } else if (hit(kVoice)) {
    charAnimation(4);
    press(voiceButton, 1.1f);
    if (musicVocal != 1) {
      musicVocal = 1;
      // Volume first, so that the click is heard.
      voiceButton->setTexture("MainScreen_vocal-on-button.png");
      audio.setEffectsVolume(1.0f);
      audio.playEffect(kClick);
    } else {
      // The effects volume also governs the title voice and the water loop, as both are played as
      // effects. There is no click on this path, since it would be silent.
      musicVocal = 0;
      audio.setEffectsVolume(0);
      voiceButton->setTexture("MainScreen_vocal-off-button.png");
    }
  } else if (hit(kPlay)) {
    isLevelScreen = true;
    charAnimation(5);
    nextAction = 1;
    // Touches go off before the 1 s wait for callFunction, so a second touch cannot start another
    // action while the press and the mermaid's reaction play out.
    setTouchEnabled(false);
    if (ParticleSetup* particles = parOBJ.get()) particles->ResetParticle(false, Vec2(350, 279), 0);
    press(playButton, 1.1f);
    scheduleOnce(&MainScreen::callFunction, 1.0f);
    demoClass::ZELPromotion_HideMoreButton();
  }
}

// Moving and lifting only refresh the stored touch point; everything on this screen reacts when
// the finger goes down.
void MainScreen::onTouchesMoved(const TouchSet& touches) { updateTouchPoint(touches); }
void MainScreen::onTouchesEnded(const TouchSet& touches) { updateTouchPoint(touches); }

void MainScreen::onKeyBack() { demoClass::MainScreenBackKey(); }
