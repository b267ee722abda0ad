#include "LoadingScreen.h"

#include <cmath>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "app/host_bridge.h"
#include "app/strings.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/runtime/director.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/skeleton_node.h"
#include "menus/activity_scenes.h"

using namespace reef;

namespace {
// Languages whose caption is the picture (with blinking dots) rather than text.
bool usesCaptionPicture(int language) {
  for (int n : {0, 6, 8, 9, 10, 12, 13, 39, 42, 48})
    if (n == language) return true;
  return false;
}

}  // namespace

Scene* LoadingScreen::scene() { return sceneWith<LoadingScreen>(); }
LoadingScreen* LoadingScreen::create() { return createLayer<LoadingScreen>(); }

// Scales the font by the ratio of wanted to measured width. At size 100, a text 500 wide that must
// fit 350 gets 100 * 350 / 500 = 70. Truncating rounds down, so the result does not creep over the
// width.
void LoadingScreen::fitLabelToWidth(Label* label, float width) {
  if (!label) return;
  const float size = label->getFontSize();
  const float textWidth = label->getContentSize().width;
  // An empty text can measure 0, which would divide by zero below.
  if (textWidth <= 0) return;
  const float fitted = std::trunc(size * width / textWidth);
  if (fitted < size) label->setFontSize(fitted);
}

bool LoadingScreen::init() {
  if (!GameLayer::init()) return false;

  // This screen is never scaled and never takes the back key.
  setTouchEnabled(true);
  // The water loop is never stopped by the screens that start it; start it only
  // when no earlier screen left one running, so visits do not stack copies.
  if (!Audio::instance().liveLoopOf("water sound.mp3")) Audio::instance().playEffect("water sound.mp3", true);

  addSprite(this, "Loading_Background.png", Vec2(512, 384));
  if (ParticleSystem* bubbles = ParticleSystem::create("p4WaterBubble.plist")) {
    bubbles->setPosition(Vec2(512, 384));
    bubbles->setScale(1);
    addChild(bubbles);
  }
  addSprite(this, "Loading_ProgressBar_1.png", Vec2(512, 384));

  progressBar = ProgressTimer::create(Sprite::create("Loading_ProgressBar_2.png"));
  if (progressBar) {
    // Midpoint x 0 with a change rate along x alone makes the bar grow sideways from its left
    // edge.
    progressBar->setType(ProgressTimer::Type::Bar);
    progressBar->setMidpoint(Vec2(0, 1));
    progressBar->setBarChangeRate(Vec2(1, 0));
    progressBar->setPosition(Vec2(512, 384));
    progressBar->setScale(1);
    addChild(progressBar, 5);
    progressBar->setPercentage(0);
    // The fill lasts as long as the moveToNextView timer set at the end of init; change both
    // together.
    progressBar->runAction(ProgressTo::create(1.0f, 100));
  }

  // Picture and text captions are both built hidden; the language test further down reveals one of
  // them.
  loadingImage = addSprite(this, "Loading_loading.png", Vec2(495, 292));
  if (loadingImage) loadingImage->setVisible(false);

  loadingLabel = Label::create(ZelMultiLanguageString("Loading . . ."), "GROBOLD", 100);
  if (loadingLabel) {
    loadingLabel->setPosition(Vec2(495, 272));
    addChild(loadingLabel);
    fitLabelToWidth(loadingLabel, 350);
    loadingLabel->setColor(Color3B{250, 226, 7});
    loadingLabel->enableShadow(Vec2(4, 4), 150, 0);
    loadingLabel->setVisible(false);
  }

  if (SkeletonNode* fish = SkeletonNode::createWithFile("fish.json", "fish.atlas", 1.0f)) {
    fish->setScale(-1, 1);
    fish->setPosition(Vec2(519, 446));
    addChild(fish);
    fish->addAnimation(1, "Idle_EB", true);
    // The first lap starts at x 519 and later ones at -200, yet each takes 15 s, so later laps run
    // faster: 1400 units against 681.
    fish->runAction(RepeatForever::create(
        Sequence::create({MoveTo::create(15.0f, Vec2(1200, 446)), Place::create(Vec2(-200, 446))})));
    fish->runAction(RepeatForever::create(
        Sequence::create({RotateTo::create(3.0f, 6), RotateTo::create(3.0f, -6)})));
  }

  const float dotX[3] = {707, 732, 756};
  for (int i = 0; i < 3; ++i) loadingDots[i] = addSprite(this, "Loading_dot-1.png", Vec2(dotX[i], 258));

  if (usesCaptionPicture(LanguageID)) {
    if (loadingImage) loadingImage->setVisible(true);
    // Each dot has its own rhythm: in at 0.5, 1 and 1.5 s, all out at 2 s.
    const float before[3] = {0.5f, 1.0f, 1.5f};
    // The two waits add up to 2 s for each dot, for example 0.5 + 1.5, which keeps the three loops
    // in step.
    for (int i = 0; i < 3; ++i) {
      if (!loadingDots[i]) continue;
      loadingDots[i]->runAction(RepeatForever::create(
          Sequence::create({DelayTime::create(before[i]), Show::create(), DelayTime::create(2.0f - before[i]),
                            Hide::create()})));
    }
  } else {
    if (loadingLabel) loadingLabel->setVisible(true);
    // The text caption's key already has dots in it, so the dot pictures would double them.
    for (Sprite* dot : loadingDots)
      if (dot) dot->setVisible(false);
  }

  scheduleOnce(&LoadingScreen::FullAdsShow, 0.5f);
  scheduleOnce(&LoadingScreen::moveToNextView, 1.0f);
  return true;
}

void LoadingScreen::FullAdsShow(float /*dt*/) { demoClass::ShowFullScreenAd(); }

void LoadingScreen::moveToNextView(float /*dt*/) {
  Scene* next = activityScene(whichLevel);
  // With whichLevel outside 1 to 6 there is no scene to open, and this screen stays up.
  if (!next) return;
  // The bar's fill may trail this timer by the frame in which the screen
  // entered; the activity opens on a full bar.
  if (progressBar) {
    // A fill still running would overwrite the 100 set next.
    progressBar->stopAllActions();
    progressBar->setPercentage(100);
  }
  Director::instance().replaceScene(next);
}

void LoadingScreen::onTouchesBegan(const TouchSet& touches) { updateTouchPoint(touches); }
void LoadingScreen::onTouchesMoved(const TouchSet& touches) { updateTouchPoint(touches); }
void LoadingScreen::onTouchesEnded(const TouchSet& touches) { updateTouchPoint(touches); }
