// The seven bath tools of the baby bath, in the order the baby wants them:
// what the finger carries, where, which rectangle it must meet at the baby, and
// where the pointing hand shows the tool. Positions in the scene layer's space.
#pragma once

#include <string>

#include "app/steps.h"
#include "engine/base/math.h"

/// The tool the baby wants (currentTool), in the order she wants them.
enum class BabyTool : int {
  None = 0,  ///< before the set-up
  BubbleBath = 1,
  Flowers = 2,
  Shampoo = 3,
  Water = 4,
  Soap = 5,
  WaterAgain = 6,
  Rattle = 7,
  AllDone = 8,  ///< after the rattle
};

/// What the mother's hands show (handStage, changeHand).
enum class HandStage : int {
  None = 0,
  Rest = 1,
  BubbleBath = 2,
  Flowers = 3,
  Shampoo = 4,
  Water = 5,
  Soap = 6,
  Rattle = 7,
};

namespace babybath {

struct HandPath {
  reef::Vec2 from, to;
};

struct ToolInfo {
  const char* picture;        ///< Carried picture; "%d" is the kind 1..3.
  reef::Vec2 carryOffset;     ///< Added to the touch point while carried.
  reef::Vec2 roundHint;       ///< Where the ring marks the baby.
  reef::Rect bathTarget;      ///< Must meet the touch rectangle to arrive.
  reef::Size touchRect;       ///< Lower-left corner at the touch point.
  HandPath offered, putBack;  ///< Pointing hand bobbing between the two points.
  int handRotation;
  bool handFlipped;
};

inline constexpr int kToolCount = 7;

// Index 1..7 = number(currentTool).
inline const ToolInfo kTools[kToolCount + 1] = {
    {},
    // 1 bubble bath
    {"Phase3_Move_WaterShampoo.png", {0, 80}, {483, 270}, {420, 240, 70, 70}, {30, 80},
     {{60, 500}, {60, 485}}, {{60, 500}, {60, 485}}, 120, true},
    // 2 flowers
    {"Phase3_Move_Flower.png", {0, 80}, {476, 274}, {420, 240, 70, 70}, {30, 80},
     {{830, 355}, {850, 355}}, {{830, 355}, {850, 355}}, 30, true},
    // 3 shampoo (the put-back hand moves upwards)
    {"Phase3_Move_Shampoo%d.png", {0, 80}, {482, 276}, {420, 240, 70, 70}, {30, 80},
     {{127, 330}, {127, 310}}, {{127, 290}, {127, 320}}, 120, true},
    // 4 water
    {"Phase3_Move_bowl.png", {0, 60}, {476, 287}, {420, 240, 70, 70}, {30, 80},
     {{330, 320}, {330, 300}}, {{330, 320}, {330, 300}}, 120, true},
    // 5 soap
    {"Phase3_Move_Soap%d.png", {0, 50}, {479, 275}, {420, 220, 70, 70}, {30, 80},
     {{920, 370}, {920, 340}}, {{920, 370}, {920, 340}}, 120, true},
    // 6 water again
    {"Phase3_Move_bowl.png", {0, 60}, {476, 287}, {420, 240, 70, 70}, {30, 80},
     {{330, 320}, {330, 300}}, {{330, 320}, {330, 300}}, 120, true},
    // 7 rattle: carried right of the finger, smaller touch rectangle
    {"Phase3_Move_Toy%d.png", {80, 0}, {479, 275}, {420, 220, 80, 70}, {30, 30},
     {{300, 170}, {300, 140}}, {{300, 170}, {300, 140}}, -120, false},
};

inline bool isThreeKindTool(BabyTool tool) {
  return tool == BabyTool::Shampoo || tool == BabyTool::Soap || tool == BabyTool::Rattle;
}
/// A wanted tool's row of kTools (BubbleBath .. Rattle).
inline bool isOffered(BabyTool tool) { return tool >= BabyTool::BubbleBath && tool <= BabyTool::Rattle; }

}  // namespace babybath
