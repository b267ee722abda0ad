// Activity 6: the mermaid plays with the dolphin in four stages: the child
// hands her a plant to feed the dolphin, a ring for it to jump through, drops a
// ball for it to bounce, and taps the mermaid to ride on the dolphin.
//
// playStage picks the dolphin's action and popupStage the thought bubble and
// the touch target; both start at 1 and advance together (1 -> 5) when an
// action starts. Picking is only possible while the bubble is open and the
// pointing hand is up, so nothing can be picked during the dolphin's actions.
//
// Node members are non-owning pointers to children of this layer (null when a
// file could not be loaded). Every member starts zeroed; init() fills them.
#pragma once

#include <vector>

#include "app/scene_base.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"

class phase6_DolfinPlayView : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static phase6_DolfinPlayView* create();
  bool init() override;

  // --- layout and characters (phase6_DolfinPlayView.cpp) --------------------
  void KeyPadTouchEnable(float dt = 0);  ///< Keypad and touch on.
  void StartingVocal(float dt = 0);      ///< First greeting; the second 2.4 s later.
  void StartingVocal1(float dt = 0);
  /// The idle tick (every 5 s): glances, then sadness, then the dolphin cries.
  void CharacterIdelAnimation(float dt = 0);
  void setDolphinEnable(float dt = 0);  ///< The dolphin reacts to taps again.
  void setHandAnimation();              ///< Builds the hands that hold the plant and the ring.
  /// A tap that landed on the dolphin (the last test of every touch began).
  void tapDolphin();

  // --- stages (phase6_DolfinPlayView_play.cpp) -------------------------------
  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;
  /// Where the dolphin play takes touches and carried things (areaTable's ids).
  enum Area { kPlant, kRing, kBall, kRide, kDolphin, kPlantDrop, kRingDrop, kBallDrop };
  AreaTable areaTable() const override;
  /// Opens the thought bubble for popupStage and brings the hand up.
  void setDisplayPopup(float dt = 0);
  /// The dolphin's action for playStage.
  void setFishAnimation();
  void FishEatingExp();
  void setVisibleRingHand();
  void setVisibleBall();
  void BallSoundSFX();
  void setVisibleSwimChar();
  void AppreciationSound(float dt = 0);
  /// The end: touch off, the closing celebration, the panel opens.
  void LevelComp(float dt = 0);

  /// The bubble is open when its scale is above 0.
  bool isBubbleOpen() const;
  /// The pointing hand is up (visible).
  bool isHandUp() const;

  /// The pointing hand and the thinking background stay out of the saved picture.
  std::vector<reef::Node*> nodesHiddenInPicture() override;

  /// The small box by the mermaid's hand that the plant and the ring must reach.
  static constexpr reef::Rect handDropBox{317, 375, 5, 5};
  static constexpr reef::Vec2 handMarkerPoint{304, 375};  ///< Marker for plant and ring.
  static constexpr reef::Vec2 ballMarkerPoint{604, 382};  ///< Marker for the ball.
  static constexpr reef::Vec2 screenCentre{512, 384};

  reef::Sprite* bgSprites[17] = {};  ///< Index 1, 2, 3, 4, 5, 8, 14, 15, 16; the rest stay null.
  reef::SkeletonNode* mermaidFace = nullptr;
  reef::Sprite* bodySprite = nullptr;    ///< "p6_Char_Body.png"
  reef::Sprite* tailSprite = nullptr;    ///< "p6_Char_Tail.png"
  reef::Sprite* tailLeft = nullptr;      ///< Child of the tail.
  reef::Sprite* tailRight = nullptr;     ///< Child of the tail.
  reef::Sprite* restingHand = nullptr;   ///< "p6_chrHand1_1.png"
  reef::Sprite* secondHand = nullptr;    ///< "p6_charHand2_.png"
  reef::Sprite* flowerSprite = nullptr;  ///< The flower on the mermaid.
  reef::SkeletonNode* dolphin = nullptr;
  reef::Sprite* plantItem = nullptr;
  reef::Sprite* ringItem = nullptr;
  reef::Sprite* ballItem = nullptr;
  reef::Sprite* dragPlant = nullptr;
  reef::Sprite* dragRing = nullptr;
  reef::Sprite* playBall = nullptr;  ///< Follows the finger, then bounces on the dolphin's nose.
  reef::Sprite* feedFood = nullptr;
  reef::Sprite* plantHand = nullptr;
  reef::Sprite* smallPlant = nullptr;  ///< The plant held in plantHand.
  reef::Sprite* ringHand = nullptr;
  reef::Sprite* ringBottom = nullptr;  ///< The ring's back half, held in ringHand.
  reef::Sprite* ringTop = nullptr;     ///< The ring's front half.
  reef::Sprite* thinkBubble = nullptr;
  reef::Sprite* thinkPicture = nullptr;
  reef::Sprite* handSprite = nullptr;
  reef::Sprite* dropMarker = nullptr;
  reef::Sprite* swimSprite = nullptr;
  reef::ParticleSystem* waterBubbles = nullptr;
  reef::ParticleSystem* bigWaterBubbles = nullptr;
  reef::ParticleSystem* floorBubbles = nullptr;

  int playStage = 0;
  int popupStage = 0;
  bool isPlantDragged = false;
  bool isRingDragged = false;
  bool isBallDragged = false;
  bool feedingBusy = false;
  bool dolphinBusy = false;
  bool dolphinCried = false;
  unsigned int swimSoundId = 0;
  int idleCount = 0;

 private:
  void placeBackgrounds();
  void addParticles();
  void bubbleIn(bool withSound);
  void handIn();
  void closeBubble();
  /// Hides or shows the mermaid with her body pieces, the flower and the dolphin.
  void setCharactersVisible(bool visible);
  void pickPlant();
  void pickRing();
  void pickBall();
  /// The item goes, its carried copy shows `lift` above the finger, the hand
  /// hides and the marker shows where to bring it.
  void pickUp(reef::Node* item, reef::Node* carried, float lift, reef::Vec2 marker);
  void rideTap();
  bool isCarrying() const;  ///< The plant, the ring or the ball is in the hand.
};
