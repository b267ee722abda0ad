// Activity 5, the dolphin wash: by the waterfall the mermaid washes a dolphin
// with the tools the child drags from the tray, one after another: bubble bath,
// flowers, a shampoo (one of three), the shower, a soap (one of three), the
// shower again and a toy (one of three). A thought bubble asks for each tool,
// a pointing hand shows it and the hint ring marks where it goes.
//
// Layout, start and the characters' idle behaviour: phase5_DolfinWash.cpp.
// Popups, touch play, the tools, the foam and the end: phase5_DolfinWash_play.cpp.
//
// Node members are raw pointers to children of this layer (or of the body and
// the dolphin); they live exactly as long as the layer. A picture that cannot
// be loaded still yields an empty sprite, so sprite members are never null;
// skeletons, particles and the foam may be null when their files are missing.
// Timed callbacks take the frame time and ignore it, so they can be scheduled
// by name.
#pragma once

#include <initializer_list>
#include <vector>

#include "app/scene_base.h"
#include "app/steps.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"

class SkeletonSprite;

/// The popup that is current (popupNo), named by the tool it asks for.
enum class WashPopup : int {
  None = 0,
  BubbleBath = 1,
  Flowers = 2,
  Shampoo = 3,
  Shower = 4,
  Soap = 5,
  Toy = 6,
};

class phase5_DolfinWash : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static phase5_DolfinWash* create();
  /// Builds the waterfall, the tray, the mermaid and the dolphin and schedules
  /// the opening (voice at 1 s, touch at 2 s, the first popup at 2.2 s).
  bool init() override;

  // --- scaffold ------------------------------------------------------------
  void TouchEnable(float dt = 0);        ///< Touch on.
  void KeyPadTouchEnable(float dt = 0);  ///< Keypad and touch on.
  /// The saved picture leaves out the pointing hand and the six popups.
  std::vector<reef::Node*> nodesHiddenInPicture() override;

  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;
  /// The tray items that can be picked, each area numbered as its item
  /// (1..12), and the hint ring that a carried tool must reach (kRing).
  static constexpr int kRing = 100;
  AreaTable areaTable() const override;

  // --- characters ------------------------------------------------------------
  void startingVocal(float dt = 0);   ///< Water loops, the greeting, a happy face.
  void IdelAnimtion(float dt = 0);    ///< Every 10 s: idle sound; cheerful or sad queue.
  void DolfinAnimtion(float dt = 0);  ///< Every 5 s: the dolphin's idle queue.
  void Happy();                       ///< A tool reached the dolphin.
  void TouchAnimation();              ///< A tool was picked.

  // --- popups and the pointing hand --------------------------------------------
  /// Shows popup `popupNo`, pulses the asked-for tray items, places the hand,
  /// sets `toolStep` and turns touch on 0.2 s later. Nothing while a tool is
  /// in the hand or at work.
  void DisplayPopup(float dt = 0);
  void HidePopup();
  /// Hand at (x + 50, y), visible after `delay` s, bobbing between (x, y) and
  /// (x, y - 10) for ever.
  void Handindication(float delay, float x, float y);

  // --- tools -----------------------------------------------------------------
  void Tool1Work();  ///< Bubble bath reached the dolphin.
  void Tool2Work();  ///< Flowers.
  void Tool3Work();  ///< Shampoo.
  void Tool4Work();  ///< Shower (asked twice).
  void Tool5Work();  ///< Soap.
  void Tool6Work();  ///< Toy.
  void Tool1Done(float dt = 0);
  void Tool2Done(float dt = 0);
  void Tool3Done();
  void Tool4Done();
  void Tool5Done();
  void Tool6Done();
  void shampooAnim(float dt = 0);  ///< The shampoo's rubbing hand after the pour.
  void shampooOpacity();           ///< One foam step up (foaming) or down (rinsing).
  void SetSFX();                   ///< The toy's shaker sound.
  void Leveldone(float dt = 0);

  // --- members ---------------------------------------------------------------
  reef::Sprite* bgSprites[14] = {};   ///< "p5bg%d.png", index 1..13.
  reef::Sprite* toolItems[14] = {};   ///< The tray "p5_btnitem%d.png", index 1..13.
  reef::Sprite* dragItems[12] = {};   ///< Copies that follow the finger "p5_moveitem%d.png", 1..11.
  reef::Sprite* bodySprites[5] = {};  ///< The mermaid's body "p5_body%d.png", 1..4.
  reef::SkeletonNode* mermaidFace = nullptr;
  reef::SkeletonNode* dolphin = nullptr;
  reef::Sprite* restHand = nullptr;         ///< "p5_step1_h1.png", hidden while a tool works.
  reef::Sprite* otherRestHand = nullptr;    ///< "p5_step1_h2.png", shown throughout.
  reef::Sprite* bathHands[5] = {};          ///< "p5_step2_h%d.png", 1..4.
  reef::Sprite* flowerHands[3] = {};        ///< "p5_step3_h%d.png", 1..2.
  reef::Sprite* shampooHands[8] = {};       ///< "p5_step4_h%d.png", 1..7.
  reef::Sprite* showerHands[7] = {};        ///< "p5_step6_h%d.png", 1..6.
  reef::Sprite* soapHands[4] = {};          ///< "p5_step7_h1/3/5.png" in that order, 1..3.
  reef::Sprite* toyHands[4] = {};           ///< "p5_step8_h1/3/5.png" in that order, 1..3.
  reef::Sprite* pouringBowl = nullptr;      ///< "p5_bowlanim1.png", the bubble bath's bowl.
  reef::Sprite* tubFoam = nullptr;          ///< "p5_bowlanim6.png", foam in the tub.
  reef::Sprite* flowerBasket = nullptr;     ///< "p5_flower1.png".
  reef::Sprite* smallFlowers[6] = {};       ///< "p5_flower3.png" in the water.
  reef::Sprite* bigFlowers[7] = {};         ///< "p5_flower2.png" in the water.
  reef::Sprite* characterFlower = nullptr;  ///< "CommonFlower_On_Character.png".
  reef::Sprite* pinkStream = nullptr;
  reef::Sprite* orangeStream = nullptr;
  reef::Sprite* purpleStream = nullptr;
  SkeletonSprite* foamSprite = nullptr;  ///< Shampoo and soap foam on the dolphin.
  reef::Sprite* showerSprite = nullptr;  ///< Shower water.
  reef::ParticleSystem* bubbleParticles = nullptr;
  reef::Sprite* popupSprites[7] = {};  ///< "p5_popupitm%d.png", 1..6.
  reef::Sprite* handSprite = nullptr;  ///< The pointing hand.

  WashPopup popupNo = WashPopup::None;
  int toolStep = 0;        ///< Tool that may be picked now, 1..6; 0 none.
  int dragTool = -1;       ///< Tool being dragged 1..6; -1 none.
  int shampooChoice = 0;   ///< Tray number 3..5 of the bottle picked.
  int soapChoice = 0;      ///< Tray number 6..8.
  int toyChoice = 0;       ///< Tray number 9..11.
  int foamCount = 0;       ///< Foam steps taken.
  bool isRinsing = false;  ///< The next foam steps remove foam.
  bool soapDone = false;
  bool tapSoundDone = false;  ///< The tap sound has played for the current pick.
  int idleCount = 0;          ///< Ten-second idle periods since the child last acted.
  int isLevelDone = 0;
  unsigned pourSoundId = 0;  ///< The pour or rub sound that is stopped later.

 private:
  // Layout (phase5_DolfinWash.cpp).
  void buildBackgrounds();
  void buildTray();
  void buildCharacters();
  void buildHandsAndEffects();

  // Play (phase5_DolfinWash_play.cpp).
  /// The pick sound: the mermaid's reaction, then "tap button.mp3" once per pick.
  void pickSound();
  /// Picks tray item `item` of a three-kind tool: hides it, shows its copy.
  void pickOneOfThree(int first, int item, int tool, reef::Vec2 ring);
  /// The sprite that follows the finger for `dragTool`, or null.
  reef::Sprite* draggedSprite() const;
  void putBack();
  /// Every done method: the rest hand, the used look of the tray, a burst, the panel.
  void toolDone(std::initializer_list<int> usedItems, reef::Vec2 burst);
  void nextPopup(WashPopup n);
  void showPanel();
  void hidePanel();
};
