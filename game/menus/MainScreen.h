// The first screen: the mermaid in her tub, the title, the sound and voice
// switches, the more-apps button and the play button to the level selection.
#pragma once

#include "app/scene_base.h"
#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"

class MainScreen : public GameLayer {
 public:
  static reef::Scene* scene();
  static MainScreen* create();
  bool init() override;

  // Timer callbacks.
  void titleVocal(float dt);
  void touchOnOff(float dt);
  void titleSound(float dt);
  void showCustomPopup(float dt);
  void setKeyPadTouch(float dt);
  void characterEyeBlink(float dt);
  void randomEffects(float dt);
  void charExpSound(float dt);
  void charAnimStop(float dt);
  void callFunction(float dt);

  /// Reaction of the mermaid: 2 left, 3 cross right, 4 happy, 5 down.
  void charAnimation(int type);
  void OpenMoreAPP();

  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;
  void onKeyBack() override;
  /// Where the main screen takes touches (areaTable's ids); nothing while
  /// touch is locked.
  enum Area { kMoreApps, kTitle, kTitleLine1, kTitleLine2, kTitleLine3, kSound, kVoice, kPlay };
  AreaTable areaTable() const override;

  /// Languages that show the title picture instead of the three text lines.
  static bool usesTitlePicture(int language);

  reef::Menu* blockerMenu = nullptr;
  bool isTouchLocked = true;
  int nextAction = 0;
  bool isTitleBusy = false;
  reef::Sprite* moreAppsButton = nullptr;
  reef::Sprite* soundButton = nullptr;
  reef::Sprite* voiceButton = nullptr;
  reef::Sprite* playButton = nullptr;
  reef::Sprite* titleSprite = nullptr;
  reef::Layer* titleLayer = nullptr;
  reef::Label* titleLine1 = nullptr;
  reef::Label* titleLine2 = nullptr;
  reef::Label* titleLine3 = nullptr;
  reef::Layer* characterLayer = nullptr;
  reef::SkeletonNode* faceSkeleton = nullptr;
  bool isCharBusy = false;
  reef::Vec2 bubblePoints[30];
  reef::Sprite* bubbleSprites[30] = {};
  reef::Sprite* bgObjectSprites[4] = {};

 private:
  void buildCharacter();
  void buildBubbles();
  void buildBackgroundPieces();
  void buildTitle();
};
