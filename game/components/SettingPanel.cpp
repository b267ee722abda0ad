/*
 * Builds a set of menu buttons that lie stacked on one corner point while closed and slide apart
 * when opened. setSettingPanel has to run after create, because it makes the buttons that the
 * other methods work on. Taps on the buttons arrive in ActionOnSettingPanel, which chooses the
 * action by tag. The switches musicBG and musicVocal and the activity number whichLevel live
 * outside the panel and outlast it. Leaving and taking a picture act on the parent node, so the
 * panel must be a child of the activity's layer.
 */
#include "components/SettingPanel.h"

#include <algorithm>
#include <string>

#include "app/globals.h"
#include "app/host_bridge.h"
#include "app/scene_base.h"
#include "app/transition_round_fade.h"
#include "components/touch_record.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/event_log.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "engine/scene/render_target.h"
#include "engine/scene/sprite.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"

using namespace reef;

namespace {
// setSettingPanel gives button i the tag 999 + i, so buttons 1 to 5 match the first five
// constants. Renumbering one side alone would send taps to the wrong action.
constexpr int kTagToggle = 1000;
constexpr int kTagLevels = 1001;
constexpr int kTagMusic = 1002;
constexpr int kTagVoice = 1003;
constexpr int kTagPicture = 1004;
constexpr int kTagPrevious = 1005;
constexpr int kTagNext = 1006;

// What the touch-area overlay calls buttons 1 to 5.
constexpr const char* kButtonNames[6] = {"", "panel", "levels", "music", "voice", "picture"};
}  // namespace

SettingPanel* SettingPanel::create() { return createLayer<SettingPanel>(); }

bool SettingPanel::init() {
  if (!Layer::init()) return false;
  setTouchEnabled(true);
  return true;
}

void SettingPanel::onTouchesBegan(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }
void SettingPanel::onTouchesMoved(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }
void SettingPanel::onTouchesEnded(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }

// Corners 2 and 3 are on the right; every other value falls to the left.
Vec2 SettingPanel::homePoint() const {
  return (panelCorner == 2 || panelCorner == 3) ? Vec2(959, 713) : Vec2(50, 713);
}

// Corners 1 and 3 are the ones that fan out sideways in openingMotion. The slide takes 1 s at
// every corner, so the buttons do not become usable before it is due to end.
float SettingPanel::enableDelay() const { return (panelCorner == 1 || panelCorner == 3) ? 2.0f : 1.0f; }

void SettingPanel::setSettingPanel(bool hasPrevious, bool hasNext, int corner) {
  panelCorner = corner;
  auto callback = [this](MenuItem* item) { ActionOnSettingPanel(item); };
  const Vec2 home = homePoint();
  for (int i = 1; i <= 5; ++i) {
    const std::string file = "Setting_" + std::to_string(i) + "_1.png";
    panelButtons[i] = MenuItemImage::create(file, file, callback);
    // A missing picture leaves a null slot, which is why later code checks each button before
    // using it.
    if (!panelButtons[i]) continue;
    panelButtons[i]->setTag(999 + i);
    panelButtons[i]->setName(kButtonNames[i]);
    panelButtons[i]->setScale(1);
    panelButtons[i]->setPosition(home);
  }

  const Vec2 p1 = panelButtons[1] ? panelButtons[1]->getPosition() : home;
  const float x1 = p1.x, y1 = p1.y;
  // The width of button 1 is the spacing unit for the neighbour buttons; without button 1 it is 0
  // and only the fixed gaps remain.
  const float w = panelButtons[1] ? panelButtons[1]->getBoundingBox().size.width : 0;
  if (hasPrevious) {
    previousButton = MenuItemImage::create("Setting_previous-button.png", "Setting_previous-button.png", callback);
    if (previousButton) {
      previousButton->setTag(kTagPrevious);
      previousButton->setName("previous");
    }
  }
  if (hasNext) {
    nextButton = MenuItemImage::create("Setting_next-button.png", "Setting_next-button.png", callback);
    if (nextButton) {
      nextButton->setTag(kTagNext);
      nextButton->setName("next");
    }
  }
  // On the panel's own side a neighbour button goes beside button 1 where the panel opens
  // downwards (corners 0 and 2) and below it where it opens sideways (1 and 3), out of the way of
  // buttons 2 to 5. On the opposite side it takes the far edge. Example: corner 0, previous only,
  // w = 80 gives x = 50 + 80 + 10 = 140 at y 713.
  Vec2 previousAt, nextAt;
  if (hasPrevious && !hasNext) {
    switch (corner) {
      case 0: previousAt = Vec2(x1 + w + 10, y1); break;
      case 1: previousAt = Vec2(x1, y1 - w - 28); break;
      default: previousAt = Vec2(50, y1); break;
    }
  } else if (hasPrevious && hasNext) {
    switch (corner) {
      case 0: previousAt = Vec2(x1 + w, y1); nextAt = Vec2(959, y1); break;
      case 1: previousAt = Vec2(x1, y1 - w - 28); nextAt = Vec2(959, y1); break;
      case 2: previousAt = Vec2(50, y1); nextAt = Vec2(x1 - w + 10, y1); break;
      default: previousAt = Vec2(50, y1); nextAt = Vec2(x1, y1 - w); break;
    }
  } else if (hasNext) {
    switch (corner) {
      case 0:
      case 1: nextAt = Vec2(959, y1); break;
      case 2: nextAt = Vec2(x1 - w - 10, y1); break;
      default: nextAt = Vec2(x1, y1 - w - 28); break;
    }
  }
  if (previousButton) {
    previousButton->setScale(1);
    previousButton->setPosition(previousAt);
  }
  if (nextButton) {
    nextButton->setScale(1);
    nextButton->setPosition(nextAt);
  }

  // Button 1 goes in after 2 to 5 so that it is drawn above them when stacked.
  panelMenu = Menu::create();
  if (panelMenu) {
    // Anchor at the corner: the menu's position is then its origin, and the
    // items' positions are the panel's coordinates.
    panelMenu->setAnchorPoint(Vec2(0, 0));
    for (int i : {2, 3, 4, 5, 1})
      if (panelButtons[i]) panelMenu->addChild(panelButtons[i]);
    if (previousButton) panelMenu->addChild(previousButton);
    if (nextButton) panelMenu->addChild(nextButton);
    panelMenu->setPosition(Vec2(0, 0));
    addChild(panelMenu);
  }

  // The buttons were made with their "on" pictures, so a switch that is already off needs the
  // other one. Only the look is set here, not the volume.
  if (musicBG == 0 && panelButtons[3]) panelButtons[3]->setNormalImage("Setting_3_2.png");
  if (musicVocal == 0 && panelButtons[4]) panelButtons[4]->setNormalImage("Setting_4_2.png");

  // While closed, buttons 2 to 5 lie stacked under button 1 and must not take taps; button 1 stays
  // enabled to open the panel.
  DisabledPanel();
  hasNextButton = hasNext;
  isOpen = false;
}

void SettingPanel::ShowSettingPanel() {
  if (panelMenu) panelMenu->setVisible(true);
}

// Hides the menu and not the layer. takePicture switches the layer's own visibility, so a menu
// hidden here is still hidden after a picture.
void SettingPanel::HideSettingPanel() {
  if (panelMenu) panelMenu->setVisible(false);
}

void SettingPanel::EnabledPanel(float /*dt*/) {
  for (int i = 2; i <= 5; ++i)
    if (panelButtons[i]) panelButtons[i]->setEnabled(true);
}

void SettingPanel::DisabledPanel() {
  for (int i = 2; i <= 5; ++i)
    if (panelButtons[i]) panelButtons[i]->setEnabled(false);
}

void SettingPanel::openingMotion() {
  isOpen = true;
  DisabledPanel();
  // Drops a wait left from an earlier opening, so the full delay counts from this one.
  unschedule(&SettingPanel::EnabledPanel);
  scheduleOnce(&SettingPanel::EnabledPanel, enableDelay());
  if (!panelButtons[1]) return;
  const Vec2 p1 = panelButtons[1]->getPosition();
  for (int k = 2; k <= 5; ++k) {
    MenuItemImage* button = panelButtons[k];
    if (!button) continue;
    // Button k lies k - 1 steps from button 1. At corner 0 with buttons 70 high, button 4 goes 3 *
    // 70 = 210 down, from y 713 to 503.
    const float i = float(k - 1);
    button->stopAllActions();
    const Rect box = button->getBoundingBox();
    Vec2 target;
    switch (panelCorner) {
      case 1: target = Vec2(p1.x + i * box.size.width, p1.y); break;
      case 3: target = Vec2(p1.x - i * box.size.width, p1.y); break;
      default: target = Vec2(p1.x, p1.y - i * box.size.height); break;
    }
    button->runAction(EaseBackOut(MoveTo::create(1.0f, target)));
  }
}

void SettingPanel::OpenSettingPanel() {
  if (panelButtons[2]) {
    panelButtons[2]->stopAllActions();
    panelButtons[2]->setScale(1);
  }
  openingMotion();
  // Scaling x to -0.9 passes through zero width and mirrors the picture, which looks like a flip.
  // It repeats until the toggle button is pressed.
  if (hasNextButton && nextButton)
    nextButton->runAction(RepeatForever::create(
        Sequence::create({ScaleTo::create(0.3f, -0.9f, 0.9f), ScaleTo::create(0.3f, 1.0f, 1.0f)})));
}

// Ends at scale 1, the resting size setSettingPanel gives the buttons.
void SettingPanel::pressFeedback(MenuItem* item) {
  if (!item) return;
  item->runAction(Sequence::create({ScaleTo::create(0.1f, 0.9f), ScaleTo::create(0.1f, 1.0f)}));
}

void SettingPanel::click() { Audio::instance().playEffect("Other button.mp3"); }

void SettingPanel::ActionOnSettingPanel(MenuItem* item) {
  if (!item) return;
  switch (item->getTag()) {
    case kTagToggle: {
      pressFeedback(item);
      // The flip may be stopped halfway, narrow or mirrored, so the scale has to be put back by
      // hand.
      if (hasNextButton && nextButton) {
        nextButton->stopAllActions();
        nextButton->setScale(1);
      }
      if (isOpen) {
        // Closing within the enable delay must cancel the pending call; otherwise it would switch
        // on buttons that are already folding back.
        unschedule(&SettingPanel::EnabledPanel);
        click();
        isOpen = false;
        const Vec2 home = panelButtons[1] ? panelButtons[1]->getPosition() : homePoint();
        for (int k = 2; k <= 5; ++k) {
          MenuItemImage* button = panelButtons[k];
          if (!button) continue;
          button->stopAllActions();
          button->setEnabled(false);
          button->runAction(MoveTo::create(1.0f, home));
        }
      } else {
        click();
        openingMotion();
      }
      break;
    }
    case kTagLevels: {
      // The activity stops first, so the press feedback still plays.
      stopActivity();
      pressFeedback(item);
      DisabledPanel();
      Audio::instance().stopAllEffects();
      click();
      replaceWithRoundFade(LevelScreen::scene());
      break;
    }
    case kTagMusic: {
      pressFeedback(item);
      // Both branches change only the volume; no track is started or stopped here.
      if (musicBG == 1) {
        musicBG = 0;
        Audio::instance().setBackgroundMusicVolume(0);
        click();
        if (panelButtons[3]) panelButtons[3]->setNormalImage("Setting_3_2.png");
      } else {
        musicBG = 1;
        click();
        Audio::instance().setBackgroundMusicVolume(1.0f);
        if (panelButtons[3]) panelButtons[3]->setNormalImage("Setting_3_1.png");
      }
      break;
    }
    case kTagVoice: {
      pressFeedback(item);
      // The click is played only when switching on, and after the volume is raised: it is an
      // effect itself and would be silent at volume 0.
      if (musicVocal == 1) {
        musicVocal = 0;
        if (panelButtons[4]) panelButtons[4]->setNormalImage("Setting_4_2.png");
        Audio::instance().setEffectsVolume(0);
      } else {
        musicVocal = 1;
        if (panelButtons[4]) panelButtons[4]->setNormalImage("Setting_4_1.png");
        Audio::instance().setEffectsVolume(1.0f);
        click();
      }
      break;
    }
    case kTagPicture: {
      if (panelButtons[5]) panelButtons[5]->stopAllActions();
      pressFeedback(item);
      click();
      // Only a picture that was really written is handed to the share sheet.
      if (takePicture())
        demoClass::Open_Share_Sheet();
      else
        logMessage("Image_Save.png could not be saved; nothing to share");
      break;
    }
    case kTagPrevious: leaveTo(-1, item); break;
    case kTagNext: leaveTo(+1, item); break;
    default: break;
  }
}

void SettingPanel::stopActivity() {
  Node* activity = getParent();
  // An ActivityLayer has its own way to stop; another kind of parent just loses its scheduled
  // callbacks, and without a parent nothing happens.
  if (auto* layer = dynamic_cast<ActivityLayer*>(activity))
    layer->stopForLeaving();
  else if (activity)
    activity->unscheduleAllCallbacks();
}

void SettingPanel::leaveTo(int step, MenuItem* pressed) {
  // The flag is set once and not cleared here, so a second tap during the change cannot step
  // whichLevel again or replace the scene twice.
  if (isLeaving) return;
  // From activity 3, next gives 4 and the change goes ahead. From 6 it gives 7, which is clamped
  // back to 6, and the scene stays.
  const int target = whichLevel + step;
  if (target < 1 || target > 6) {
    // Past the first or the last activity: only the bound is kept.
    whichLevel = std::clamp(target, 1, 6);
    return;
  }
  isLeaving = true;
  TextureCache::instance().removeAllTextures();
  // Set before the loading scene is made, so that whatever reads it from then on sees the new
  // activity.
  whichLevel = target;
  stopActivity();
  pressFeedback(pressed);
  Audio::instance().stopAllEffects();
  click();
  DisabledPanel();
  Director::instance().replaceScene(LoadingScreen::scene());
}

bool SettingPanel::takePicture() {
  Node* activity = getParent();
  if (!activity) return false;
  RefPtr<RenderTarget> target = RenderTarget::create(1024, 768);
  // Both early returns come before anything is hidden or rescaled, so they have nothing to
  // restore.
  if (!target) return false;
  target->setPosition(Vec2(512, 384));

  // Hide the activity's hand and bubbles, remembering which were showing.
  std::vector<Node*> hidden;
  if (auto* layer = dynamic_cast<ActivityLayer*>(activity)) {
    for (Node* node : layer->nodesHiddenInPicture()) {
      // Only nodes that are showing are noted; one that was already hidden must not appear after
      // the picture.
      if (node && node->isVisible()) {
        node->setVisible(false);
        hidden.push_back(node);
      }
    }
  }
  // Full height whatever the view scaling, and without the panel.
  const float scaleX = activity->getScaleX(), scaleY = activity->getScaleY();
  activity->setScale(1.0f, 1.0f);
  // The panel is a child of the activity and would be drawn along with it.
  setVisible(false);

  target->render(activity);

  activity->setScale(scaleX, scaleY);
  // The result is held back until visibility is restored, so a failed save also leaves the screen
  // as it was.
  const bool saved = target->saveToFile("Image_Save.png");
  for (Node* node : hidden) node->setVisible(true);
  setVisible(true);
  return saved;
}
