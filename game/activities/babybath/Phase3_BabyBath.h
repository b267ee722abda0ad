// Activity 3, the baby bath: the mother mermaid holds her baby in the tub and
// the child brings seven tools in a fixed order (bubble bath, flowers, shampoo,
// water, soap, water again, rattle). Each arrival plays a short scene with the
// mother's hands, the bath effects, the characters' reactions and a voice line;
// after the rattle the level is complete.
//
// This activity keeps its settings panel, hint ring and particle layer as its
// own members (no globals). Everything inside `characterLayer` is mirrored:
// a child at (x, y) there shows on screen at (1128 - x, y + 9).
#pragma once

#include <string>
#include <vector>

#include "activities/babybath/babybath_tools.h"
#include "app/scene_base.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/progress_timer.h"
#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"

class ParticleSetup;
class SettingPanel;
class HintAnimation;
class SkeletonSprite;

class Phase3_BabyBath : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static Phase3_BabyBath* create();
  /// Builds the scene and schedules the first second (voice, ambience, offer).
  bool init() override;

  // --- input ---------------------------------------------------------------
  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;
  /// Where the baby bath takes touches and the carried tool (areaTable's ids).
  /// Kinds come in threes, button i (1..3) at the family's first id + i - 1.
  enum Area {
    kBubbleBath,
    kFlower,
    kShampoo,
    kWater = kShampoo + 3,
    kSoap,
    kToy = kSoap + 3,
    kBaby = kToy + 3,  ///< The carried tool arrives.
  };
  AreaTable areaTable() const override;
  /// The pointing hand and the wish bubble stay out of the saved picture.
  std::vector<reef::Node*> nodesHiddenInPicture() override;

  // --- one-shot enablers and the ambient loop ------------------------------
  void KeyPadTouchEnable(float dt = 0);  ///< Keypad and touch on.
  void touchOnOff(float dt = 0);         ///< Keypad and touch on.
  void StartingVocal(float dt = 0);      ///< "water pour.mp3", looping for the rest of the scene.

  // --- tools and touch play -------------------------------------------------
  /// Offers `tool` (1..7): lights its button after `delay` s, pulses it, shows
  /// the pointing hand after the whole seconds of `delay`, turns touch off for
  /// `delay` s. Tool 1 also starts the blinks, the sad faces and the rest hands.
  void setToolForNextItem(float delay, BabyTool tool, bool resetHands);
  /// Pointing hand at `from`, opaque after `delaySeconds`, bobbing to `to` and
  /// back (0.4 s each way) for ever.
  void setHand(reef::Vec2 from, reef::Vec2 to, int rotation, int delaySeconds, bool flipped);
  void hideHint();
  void zoomInZoomOut(float dt = 0);  ///< Pulses the wanted button once.
  /// The carried tool's picture, a small pulse, "tap button.mp3", shown.
  void changeMoveTexture(const std::string& file);
  /// Shows the mother's hands (and their effects) for `handStage`.
  void changeHand(float dt = 0);

  // --- reactions, voice and completion --------------------------------------
  void charAnimation();                    ///< Look at the picked tool.
  void charHappy();                        ///< Mother's happy face on an arrival.
  void charAnimStop(float dt = 0);         ///< Ends the reaction guard.
  void charSeeLeftDownSide(float dt = 0);  ///< Mother looks down at the baby.
  void babyCharClapping(float dt = 0);
  void babyCharIdle(float dt = 0);
  void characterEyeBlink(float dt = 0);    ///< Idle glance of one of the two, every 3 s.
  void charSadExp(float dt = 0);           ///< Sad face once nobody touched for 15 s.
  void charExpSound(float dt = 0);         ///< Plays the sound of `expressionSoundNo`.
  void clapSoundStop(float dt = 0);
  void setAudio(float dt = 0);             ///< Plays voice line `voiceLineNo`.
  void setSFX(float dt = 0);               ///< Plays tool effect `effectNo`.
  void stopSFX(float dt = 0);              ///< Stops the looping tool effect.
  void setThinkingBubble(float dt = 0);    ///< Wish bubble shows the wanted tool.
  void hideThinkingBubble();
  void levelComplete(float dt = 0);

  // --- members (nodes are children of this layer and live as long as it) ---
  // This activity's own components, held as the others hold theirs.
  reef::Weak<ParticleSetup> particleLayer;
  reef::Weak<SettingPanel> settingPanel;
  reef::Weak<HintAnimation> hintLayer;
  reef::Sprite* bgSprites[5] = {};  ///< Index 1..4.
  reef::Layer* characterLayer = nullptr;
  reef::SkeletonNode* baby = nullptr;
  reef::SkeletonNode* mermaidFace = nullptr;
  reef::Sprite* momBodyTop = nullptr;
  reef::Sprite* momBodyTail = nullptr;
  reef::Sprite* babyWater = nullptr;
  reef::Sprite* flowerOnMom = nullptr;
  reef::ParticleSystem* bathBubbles = nullptr;
  /// Hand N_M is momHands[N][M] ("Phase3_CharacterHandN_M.png"); null where no such hand.
  reef::Sprite* momHands[9][9] = {};
  reef::Sprite* bubbleBathButton = nullptr;
  reef::Sprite* flowerButton = nullptr;
  reef::Sprite* waterButton = nullptr;
  reef::Sprite* shampooButtons[4] = {};  ///< Index 1..3.
  reef::Sprite* soapButtons[4] = {};     ///< Index 1..3.
  reef::Sprite* toyButtons[4] = {};      ///< Index 1..3.
  reef::Vec2 shampooButtonPos[4];
  reef::Vec2 soapButtonPos[4];
  reef::Vec2 toyButtonPos[4];
  reef::Sprite* thinkingBubble = nullptr;
  reef::Sprite* toolSprite = nullptr;
  reef::Sprite* bubbleSprites[6] = {};  ///< Index 1..5, in characterLayer.
  reef::Vec2 bubbleSpots[6];
  reef::ProgressTimer* bubbleBathProgress = nullptr;
  reef::Sprite* flowerSprites[12] = {};  ///< Index 1..11, on this layer.
  reef::Vec2 flowerSpots[12];
  reef::Sprite* shampooPour = nullptr;
  reef::Sprite* bowlPour = nullptr;
  SkeletonSprite* shampooFoam = nullptr;
  SkeletonSprite* soapFoam = nullptr;
  reef::Sprite* handSprite = nullptr;

  BabyTool currentTool = BabyTool::None;
  int selectedKind = 0;   ///< Kind 0..2 of the picked shampoo, soap or rattle; -1 after a shampoo put-back.
  HandStage handStage = HandStage::None;  ///< Arrangement shown by changeHand.
  bool carryingBubbleBath = false;
  bool carryingFlower = false;
  bool carryingShampoo = false;
  bool carryingWater = false;
  bool carryingSoap = false;
  bool carryingToy = false;
  int voiceLineNo = 0;
  int effectNo = 0;
  int expressionSoundNo = 0;
  unsigned int voiceId = 0;
  unsigned int loopSfxId = 0;
  unsigned int clapId = 0;
  bool isReacting = false;
  bool sadShown = false;

 private:
  void buildBackgrounds();
  void buildButtons();
  void buildCharacters();
  void buildHands();
  void buildEffects();

  reef::Sprite* hand(int set, int n) const;
  /// The button of the wanted tool (the picked kind for three-kind tools).
  reef::Sprite* usedButton() const;
  int kindIndex() const;  ///< selectedKind as 1..3 (1 when none is picked).
  bool isCarrying() const;
  void clearCarrying();
  /// A tool has arrived: nothing is carried, the panel returns, the round hint goes.
  void finishCarry();
  void pickTool(int kind);
  void arrive();
  void putBack();
  void restartQuietTime(float dt = 0);  ///< charSadExp every 3 s, first after 15 s.
  void restartBlinks(float firstDelay);
  void arriveBubbleBath();
  void arriveFlowers();
  void arriveShampoo();
  void arriveWater();
  void arriveSoap();
  void arriveRattle();
  // changeHand's arrangements, one per stage that moves more than it shows.
  /// The two resting hands shown, hidden after `hideAfter` s and back `showAfter` s later.
  void restHandsBack(float hideAfter, float showAfter);
  void handsFlowers();
  void handsShampoo();
  void handsWater();
  void handsSoap();
  void handsRattle();
};
