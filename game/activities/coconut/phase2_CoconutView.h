// Activity 2: the mermaid on the sea floor alternately drinks from a coconut
// and wishes for one of her three fish friends, who then gets a visit.
//
// The cycle is fixed: coconut, jelly fish, coconut, fish, coconut, puffer fish
// (playStep 1..6, 7 only for the instant the puffer fish visit starts). The
// first cycle completes the level; the cycles go on after it.
//
// Node members are non-owning pointers to children of this layer (null when a
// file could not be loaded). Every member starts zeroed; init() fills them.
#pragma once

#include <vector>

#include "app/scene_base.h"
#include "app/steps.h"
#include "engine/actions/action.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"

/// Where the cycle stands (playStep): what the mermaid wants now.
enum class PlayStep : int {
  None = 0,  ///< before the set-up
  FirstCoconut = 1,
  JellyFish = 2,
  SecondCoconut = 3,
  Fish = 4,
  ThirdCoconut = 5,
  PufferFish = 6,
  PufferFishVisit = 7,  ///< only for the instant the puffer fish visit starts
};

/// The bubble DisplayPopup opens next (popupNo), numbered as popupSprites.
enum class CoconutPopup : int {
  None = 0,
  Coconut = 1,
  JellyFish = 2,
  Fish = 3,
  PufferFish = 4,
};

class phase2_CoconutView : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static phase2_CoconutView* create();
  bool init() override;

  // --- layout (phase2_CoconutView.cpp) --------------------------------------
  void KeyPadTouchEnable(float dt = 0);  ///< Keypad and touch on.
  void viewStartVocal(float dt = 0);     ///< "IT'S FUN TIME.mp3".
  void Fish1Call();                      ///< Creates `fish`.
  void Fish2Call();                      ///< Creates `jellyFish` and its shadow.
  void Fish3Call();                      ///< Creates `pufferFish`.
  void Fish1Animation(float dt = 0);     ///< Periodic idle of `fish`.
  void Fish2Animation(float dt = 0);     ///< Periodic idle of `jellyFish`.
  void Fish3Animation(float dt = 0);     ///< Periodic idle of `pufferFish`.

  // --- play (phase2_CoconutView_play.cpp) -----------------------------------
  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;
  /// Opens bubble `popupNo` and points the hand at what it asks for.
  void DisplayPopup(float dt = 0);
  /// The drink at the mouth and the step after it.
  void DrinkAnimation();
  void IdelAnimation(float dt = 0);  ///< 2.5 s after a drink: idle again.
  void Drink_SFX(float dt = 0);      ///< 2.2 s after a drink: the second gulp.
  void Appri_Sound(float dt = 0);    ///< 4.5 s after a drink: one of three praises.
  /// Starts the visit to the friend that playStep 3, 5 or 7 names.
  void FishAction1();
  void Fish1WithGirl(float dt = 0);  ///< The mermaid with `fish`.
  void Fish2WithGirl(float dt = 0);  ///< The mermaid with `pufferFish`.
  void Fish3WithGirl(float dt = 0);  ///< The mermaid with `jellyFish`.
  void Fish_Sound(float dt = 0);     ///< The greeting, 5 s into a visit.
  void FishBubbleParticle(float dt = 0);      ///< End of a visit: bubbles, swim sound off.
  void FishBubbleParticleStop(float dt = 0);  ///< Right after: idle, bubbles stop emitting.
  /// Bubble n (1..4) is visible and scaled up.
  bool isPopupOpen(int n) const;

  // --- reactions (phase2_CoconutView_reactions.cpp) -------------------------
  void Fish1_MoveAnimation();  ///< `jellyFish` tapped out of turn.
  void Fish2_MoveAnimation();  ///< `fish` tapped out of turn.
  void Fish3_MoveAnimation();  ///< `pufferFish` tapped out of turn.
  void Fish1Enable(float dt = 0);  ///< jellyReactReady = true.
  void Fish2Enable(float dt = 0);  ///< fishReactReady = true.
  void Fish3Enable(float dt = 0);  ///< pufferReactReady = true.
  void FishEnableSound(float dt = 0);         ///< fishSoundReady = true.
  void setEnableRightActivity(float dt = 0);  ///< sadOnTapsEnabled = true.
  /// The idle tick: glances while the child waits, then sadness.
  void CounterAnimation(float dt = 0);
  /// Once per scene: the finishing burst and the pulsing next button.
  void Level_complete(float dt = 0);

  /// The hand and the four thought bubbles stay out of the saved picture.
  std::vector<reef::Node*> nodesHiddenInPicture() override;

  /// The mermaid's mouth: a coconut dropped onto it is drunk.
  static constexpr reef::Rect drinkTarget{355, 475, 5, 5};
  /// The coconut is carried this far above the finger.
  static constexpr reef::Vec2 kCarryLift{0, 70};

  /// Where the coconut scene takes touches and the coconut (areaTable's ids).
  enum Area { kCoconut, kJellyFish, kFish, kPufferFish, kMouth };
  AreaTable areaTable() const override;

  reef::Sprite* bgSprites[16] = {};  ///< Index 1..15; 2, 4 and 7 stay null.
  reef::Sprite* backSprite = nullptr;
  reef::Sprite* coconutSprite = nullptr;      ///< Lies on the sand; pulses while wanted.
  reef::Sprite* dragCoconutSprite = nullptr;  ///< Follows the finger.
  reef::Sprite* popupSprites[5] = {};         ///< Index 1..4: coconut, jelly fish, fish, puffer fish.
  reef::Sprite* popupItemSprites[5] = {};     ///< Index 1..4, children of the bubbles.
  reef::Sprite* handSprite = nullptr;
  reef::Sprite* indicatorSprite = nullptr;  ///< Drop marker at the mouth.
  reef::Sprite* swimSprite = nullptr;       ///< The swimming mermaid of the visits.
  reef::Animate* swimAnimation = nullptr;   ///< Run by swimSprite for ever.
  reef::Sprite* jellyShadow = nullptr;      ///< Child of jellyFish.
  reef::SkeletonNode* mermaid = nullptr;
  reef::SkeletonNode* fish = nullptr;
  reef::SkeletonNode* jellyFish = nullptr;
  reef::SkeletonNode* pufferFish = nullptr;
  reef::ParticleSystem* waterBubbles = nullptr;
  reef::ParticleSystem* bigWaterBubbles = nullptr;
  reef::ParticleSystem* fishBubbles = nullptr;  ///< Burst at the end of a visit.

  PlayStep playStep = PlayStep::None;
  CoconutPopup popupNo = CoconutPopup::None;
  int idleCounter = 0;   ///< Idle ticks since the last action.
  int fishTapCount = 0;  ///< Friend taps since the last in-turn one.
  bool isDragging = false;
  bool canPickCoconut = false;
  bool isBusy = false;  ///< Idle ticks paused.
  bool fishSoundReady = false;
  bool sadOnTapsEnabled = false;
  bool jellyReactReady = false;
  bool fishReactReady = false;
  bool pufferReactReady = false;
  int darlingPending = 0;  ///< 1: the next greeting is the darling line.
  bool levelCompleteScheduled = false;
  unsigned int swimSoundId = 0;

 private:
  /// Everything a tap on one fish friend does (the three share the rules).
  struct FriendTap {
    int area;
    reef::SkeletonNode* node;
    PlayStep wantedStep;  ///< playStep in which the friend is wanted
    CoconutPopup bubble;  ///< its bubble
    void (phase2_CoconutView::*react)();
  };
  void tapFriend(const FriendTap& f);
  /// A friend plays `once` a single time, then its plain idle looping.
  static void queueIdle(reef::SkeletonNode* friendNode, const char* once);
  void placeBackgrounds();
  void addAmbientParticles();
  void addPopups();
};
