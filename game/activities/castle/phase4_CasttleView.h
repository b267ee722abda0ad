// Activity 4: the mermaid and the baby build a sand castle on the beach.
//
// Ten taps in a fixed order: three sand heaps (items 10, 8, 9) raise the castle
// in three stages, then seven beach items (7, 6, 3, 4, 5, 2, 1) decorate it. A
// thought bubble shows the item wanted next and a bobbing hand points at it; a
// tap only counts while the hand is showing (opacity above 230).
//
// Node members are non-owning pointers to children of this layer (null when a
// file could not be loaded). Arrays are indexed from 1, as the pieces are
// numbered; index 0 stays null.
#pragma once

#include <vector>

#include "app/scene_base.h"
#include "app/steps.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"

/// The bubble that is current (popupNo): the sand first, then the seven
/// beach items in the order they are wanted, each named by its item.
enum class CastlePopup : int {
  None = 0,
  Sand = 1,
  Item7 = 2,
  Item6 = 3,
  Item3 = 4,
  Item4 = 5,
  Item5 = 6,
  Item2 = 7,
  Item1 = 8,
};

class phase4_CasttleView : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static phase4_CasttleView* create();
  bool init() override;

  // --- start and idle (phase4_CasttleView.cpp) ------------------------------
  void TouchEnable(float dt = 0);        ///< Touch on.
  void KeyPadTouchEnable(float dt = 0);  ///< Keypad and touch on.
  /// 1 s in: the opening line, then setVocal 2.1 s later.
  void StartingVocal(float dt = 0);
  /// voiceStage 0: "gather the sand" and touch on; 1: a closing sparkle;
  /// kVoiceStageEnded (set by Leveldone): nothing, so the end stays the end.
  void setVocal(float dt = 0);
  void IdelAnim(float dt = 0);      ///< Every 5 s: the baby blinks.
  void IdelAnimGirl(float dt = 0);  ///< Every 10 s: the idle sound and the mermaid's blinks.

  // --- play (phase4_CasttleView_play.cpp) -----------------------------------
  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;
  /// The ten beach items, each area numbered as its item (1..10); an item is
  /// live while the hand shows and it is the one to tap.
  AreaTable areaTable() const override;

  /// Shows the hand bobbing at (x, y) after `delay` s.
  void Handindication(float delay, float x, float y);
  void Hideindication();
  /// Decides where the hand (and, during the sand steps, the bubble) goes next.
  void Indication1(float dt = 0);
  /// Opens bubble `popupNo` and marks its item as the target; touch on 0.2 s later.
  void DisplayPopup(float dt = 0);
  /// Closes bubble `popupNo` and fades the hand out.
  void HidePopup();

  void ForAnimation();      ///< The baby plays in the sand, both go behind the castle.
  void CasttleAnimation();  ///< Shows castle stage `castleNo` 2.5 s later.
  void sandSound(float dt = 0);
  void Happy();
  /// 3 s after the third heap: the castle stands; on to the decorations.
  void Casteldone(float dt = 0);
  /// What every decoration tap starts with.
  void CommonFun();
  void RandomVocal(float dt = 0);   ///< One of six cheer lines.
  void RandomEnable(float dt = 0);  ///< cheerBusy = false.
  /// 1 s after the last decoration: the celebration and the pulsing next button.
  void Leveldone(float dt = 0);

  /// The hand and the eight bubbles stay out of the saved picture.
  std::vector<reef::Node*> nodesHiddenInPicture() override;

  /// The hand counts as showing above this opacity.
  static constexpr int kHandVisibleOpacity = 230;
  /// voiceStage after the end of the activity.
  static constexpr int kVoiceStageEnded = 2;
  /// Where the small bursts of the castle go off.
  static constexpr float kCastleBurstX = 753, kCastleBurstY = 287;

  reef::Sprite* bgSprites[14] = {};           ///< 1..13
  reef::Sprite* itemSprites[11] = {};         ///< 1..10, the tappable beach items
  reef::Sprite* popupSprites[9] = {};         ///< 1..8, the thought bubbles
  reef::Sprite* popupItemSprites[9] = {};     ///< 1..8, children of the bubbles
  reef::Sprite* bodySprites[6] = {};          ///< 1..5; 4 and 5 are children of 3
  reef::SkeletonNode* mermaidFace = nullptr;  ///< Child of body 1.
  reef::SkeletonNode* baby = nullptr;
  reef::Sprite* handSprite = nullptr;
  reef::Sprite* castleStageSprites[3] = {};  ///< 1..2, the first two stages
  reef::Sprite* castlePartSprites[14] = {};  ///< 1..13; 2 is the third stage
  reef::ParticleSystem* waterBubbles = nullptr;
  reef::ParticleSystem* bigWaterBubbles = nullptr;

  CastlePopup popupNo = CastlePopup::Sand;
  int castleNo = 1;  ///< Next castle stage to show, 1..4.
  int sandTapped = 0;
  int sandPromptRepeated = 0;
  int thirdSandPrompted = 0;
  // The item the child must tap now.
  int isItem1Target = 0, isItem2Target = 0, isItem3Target = 0, isItem4Target = 0, isItem5Target = 0,
      isItem6Target = 0, isItem7Target = 0, isItem8Target = 0, isItem9Target = 0;
  // The decoration item the hand points at when it is next placed.
  int handToItem1 = 0, handToItem2 = 0, handToItem3 = 0, handToItem4 = 0, handToItem5 = 0, handToItem6 = 0,
      handToItem7 = 0;
  int handBobVertical = 0;  ///< 1: the hand bobs up and down.
  bool cheerBusy = false;   ///< A cheer line is pending or just played.
  int voiceStage = 0;

 private:
  void placeBackgrounds();
  void placeMermaid();
  void placeItemsAndPopups();
  void placeCastle();
  bool handShowing() const;
  void sandStep(int step);
  /// A decoration tap: its item vanishes, its parts pop in, the next bubble and hand follow.
  void decorate(int item, std::initializer_list<int> parts, CastlePopup nextPopup, float popupDelay,
                int* nextHand);
  void popIn(int part);
  void scheduleCheer(float enableDelay);
};
