// Activity 1, the mermaid's bath: the tub with tap, colour spray, water
// decorations, shampoo, shower, soap and towel, played in eight steps.
//
// Layout and start: Phase1_SwinmingView.cpp. Touch play and the steps:
// Phase1_SwinmingView_play.cpp. The mermaid's reactions, voice lines, thought
// bubble, icon pulse and the end: Phase1_SwinmingView_reactions.cpp.
//
// Node members are raw pointers to children of this layer (or of its tool
// panels and the mermaid); they live exactly as long as the layer. Timed
// callbacks take the frame time and ignore it, so they can be scheduled by name.
#pragma once

#include <string>
#include <vector>

#include "app/scene_base.h"
#include "app/steps.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/progress_timer.h"
#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"

class SkeletonSprite;

/// The bath's steps (bathStep), in the order the child plays them; it only grows.
enum class BathStep : int {
  None = 0,  ///< before the set-up
  Tap = 1,
  Spray = 2,
  Decorations = 3,
  Shampoo = 4,
  FirstShower = 5,
  Soap = 6,
  SecondShower = 7,
  Towel = 8,
  Done = 9,
};

class Phase1_SwinmingView : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static Phase1_SwinmingView* create();
  /// Builds the whole bathroom and starts the opening timeline.
  bool init() override;

  // --- scaffold ----------------------------------------------------------
  /// Both turn keypad and touch on (one-shot enablers).
  void KeyPadTouchEnable(float dt = 0);
  void touchOnOff(float dt = 0);
  /// The settings panel's picture leaves out the pointing hand and the bubble.
  std::vector<reef::Node*> nodesHiddenInPicture() override;

  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;

  /// Where the bath takes touches and tools (areaTable's ids). Icon areas come
  /// in threes, icon i at the family's first id + i.
  enum Area {
    kTapKnob,
    kSprayIcon,
    kShampooIcon = kSprayIcon + 3,
    kSoapIcon = kShampooIcon + 3,
    kTowelIcon = kSoapIcon + 3,
    kShower = kTowelIcon + 3,
    kDecorIcon,
    kTub = kDecorIcon + 3,  ///< The spray's drop on the water.
    kHair,                   ///< Shampoo: rubs, and the ring goes.
    kHairLeft,               ///< Shampoo: rubs.
    kHairRight,
    kSoapRingBody,           ///< Soap before the body is foamy: the ring goes.
    kTowelRingBody,          ///< Towel while body or hair is wet: the ring goes.
    kRingFin,                ///< Soap or towel, the body done: the ring goes.
    kFin,                    ///< Soap foams, towel dries.
    kBody,
    kHead,                   ///< Towel dries the hair.
  };
  /// Every area of the bath with its rectangle and whether it is live now.
  AreaTable areaTable() const override;

  // --- pointing hand -----------------------------------------------------
  /// Hand at `from` with `rotation` (degrees clockwise), bobbing to `to` and
  /// back (0.4 s each way) for ever; it becomes visible after `delay` s.
  void setHand(reef::Vec2 from, reef::Vec2 to, int rotation, int delay);
  void hideHint();

  // --- reactions, voice and effects -----------------------------------------
  void charAnimation();
  void charAnimStop(float dt = 0);
  void charHappy(float dt = 0);
  void characterEyeBlink(float dt = 0);
  void charSadExp(float dt = 0);
  void charExpSound(float dt = 0);
  void appreaciation();
  void stopAppreaciation(float dt = 0);
  void setAudio(float dt = 0);
  void setSFX(float dt = 0);
  void stopSFX(float dt = 0);
  void setHeartPartical(float dt = 0);
  void thinkingBubble(float dt = 0);
  void zoomInZoomOut(float dt = 0);
  void levelComplete(float dt = 0);

  // --- state, in the order the activity keeps it ---------------------------
  bool shampooVoicePlayed = false;
  BathStep bathStep = BathStep::None;
  unsigned voiceEffectId = 0;  ///< Last voice line of setAudio or appreaciation.
  unsigned effectId = 0;       ///< The one stoppable effect (pouring, shower, rubs).
  int voiceNo = 0;             ///< Line setAudio plays next, 1..11.
  int sfxNo = 0;               ///< Effect setSFX plays, 1..3.
  bool isRubSoundOn = false;
  bool isAppreciating = false;

  reef::Sprite* handSprite = nullptr;
  reef::Sprite* mountainsSprite = nullptr;
  reef::Sprite* waterSprite = nullptr;
  reef::ParticleSystem* snowParticles = nullptr;
  reef::Sprite* treeSprite = nullptr;
  reef::Sprite* backPlantSprite = nullptr;
  reef::Sprite* frontPlantSprite = nullptr;
  reef::Sprite* curtainsSprite = nullptr;
  reef::Sprite* tubBackSprite = nullptr;
  reef::ProgressTimer* tubWater = nullptr;
  reef::Sprite* tubFrontSprite = nullptr;
  reef::Sprite* tapSprite = nullptr;
  reef::Sprite* tapKnobSprite = nullptr;
  reef::Sprite* tapWaterSprite = nullptr;
  reef::Sprite* showerSprite = nullptr;
  reef::Sprite* showerWaterSprite = nullptr;
  reef::Sprite* standingSpraySprite = nullptr;
  reef::Sprite* bubbleSprites[25] = {};
  reef::Vec2 bubblePoints[25];
  reef::Layer* leftToolLayer = nullptr;
  reef::Layer* rightToolLayer = nullptr;
  reef::Sprite* shampooIcons[3] = {};
  reef::Sprite* soapIcons[3] = {};
  reef::Sprite* sprayIcons[3] = {};
  reef::Sprite* decorIcons[3] = {};
  reef::Vec2 shampooIconPoints[3];
  reef::Vec2 soapIconPoints[3];
  reef::Vec2 sprayIconPoints[3];
  reef::Vec2 decorIconPoints[3];
  reef::Sprite* towelIcons[3] = {};
  reef::Vec2 towelIconPoints[3];
  reef::Sprite* dragSpraySprite = nullptr;
  reef::Sprite* sprayDropSprite = nullptr;
  bool isSprayHeld = false;
  int heldToolIndex = -1;  ///< Icon 0..2 whose tool is carried; -1 for none.
  reef::Sprite* charHandSprite = nullptr;
  reef::Sprite* charOnHandSprite = nullptr;
  reef::Sprite* charBodySprite = nullptr;
  reef::Sprite* charFinSprite = nullptr;
  reef::Sprite* thoughtSprite = nullptr;
  reef::SkeletonNode* mermaidFace = nullptr;
  reef::ParticleSystem* heartParticles = nullptr;
  bool isCharAnimating = false;
  bool isSad = false;
  reef::Sprite* decorSprites1[9] = {};
  reef::Sprite* decorSprites2[8] = {};
  reef::Sprite* decorSprites3[7] = {};
  reef::Vec2 decorPoints1[9];
  reef::Vec2 decorPoints2[8];
  reef::Vec2 decorPoints3[7];
  bool playDownNext = false;
  SkeletonSprite* hairFoamSprite = nullptr;
  SkeletonSprite* hairWetSprite = nullptr;
  reef::Sprite* dragShampooSprite = nullptr;
  bool isShampooHeld = false;
  int shampooRubCount = 0;
  reef::Sprite* bodyFoamSprite = nullptr;
  reef::Sprite* finFoamSprite = nullptr;
  reef::Sprite* bodyWetSprite = nullptr;
  reef::Sprite* finWetSprite = nullptr;
  reef::Sprite* dragSoapSprite = nullptr;
  bool isSoapHeld = false;
  reef::Sprite* dragTowelSprite = nullptr;
  bool isTowelHeld = false;

 private:
  enum class Tool { None, Spray, Shampoo, Soap, Towel };

  // Layout helpers (Phase1_SwinmingView.cpp).
  void buildBackground();
  void buildTub();
  void buildDecorations();
  void buildToolPanels();
  void buildMermaid();
  void sway(reef::Node* node, float angle);

  // Play helpers (Phase1_SwinmingView_play.cpp).
  /// Where the pointing hand stands (rotated, degrees) and bobs to.
  struct HandBob {
    reef::Vec2 from, to;
    int rotation = 0;
  };
  /// One tool's pieces: the sprite carried under the finger, its three icons
  /// and their places in the panel, and the flag saying it is carried.
  struct ToolParts {
    reef::Sprite* drag = nullptr;
    reef::Sprite* const* icons = nullptr;
    const reef::Vec2* iconPoints = nullptr;
    bool* held = nullptr;
  };
  Tool heldTool() const;
  ToolParts partsOf(Tool tool);
  /// The hand offering `tool`, over its column.
  static HandBob offerOf(Tool tool);
  /// The hand offers `tool`, visible after `delay` s.
  void offerHand(Tool tool, int delay);
  /// The area of icon `i` of `tool`'s family.
  static int iconArea(Tool tool, int i);
  bool tryPick(const AreaTable& areas, Tool tool);
  void pickTool(Tool tool, int i);
  void tapAction();
  void showerAction();
  void decorationToggle(int i);
  void moveSpray();
  void moveShampoo();
  void moveSoap();
  void moveTowel();
  void rubSound(const char* file, float stopAfter);
  void returnTool(Tool tool);
  /// Ends a carry: the tool flies home, touch pauses for 0.3 s, the icons pulse
  /// again and the hand shows `hand` after 1 s.
  void putBack(Tool tool, const HandBob& hand);
  /// A tool let go before its work was done goes back and is offered again.
  void putBackUnfinished(Tool tool);
  /// The sad faces wait for 20 s of quiet from the lift of the carrying finger.
  void sadAfterTheLift();
  void restartQuietTime(float dt = 0);  ///< charSadExp every 5 s, first after 20 s.
  void showPanel();
  void hidePanel();
  void roundHint(reef::Vec2 point);
  void hideRoundHint();
  void burst(reef::Vec2 point, float delay);
  void setOpacityAfter(reef::Node* node, float delay, uint8_t opacity);
};
