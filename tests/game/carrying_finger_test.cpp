// A carried tool belongs to the finger that picked it up, in every activity
// that carries one: another finger's touch, move (even over where the tool
// works) and lift neither move nor drop it, and the carrying finger still
// brings it there afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/bath/Phase1_SwinmingView.h"
#include "activities/coconut/phase2_CoconutView.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "support/game_test_util.h"
#include "support/touch_areas_util.h"

namespace {

using reef::Vec2;
using testutil::areaCentre;
using testutil::waitForArea;

struct CarryCase {
  const char* label;
  /// Enters the activity and brings it to where `pick` can be picked up.
  std::function<bool(headless::Harness&)> ready;
  const char* pick;  ///< The area the tool is picked from.
  const char* drop;  ///< The area where it works.
  std::function<bool(headless::Harness&)> carried;  ///< The tool is in the hand.
  std::function<bool(headless::Harness&)> worked;   ///< Its work has begun.
};
void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.label; }

template <class View>
View* entered(headless::Harness& h) {
  View* v = testutil::enterScene<View>(h);
  if (v) testutil::stepUntil(h, [v] { return v->isTouchEnabled(); }, 6);
  return v;
}

template <class View>
std::function<bool(headless::Harness&)> on(std::function<bool(View*)> test) {
  return [test](headless::Harness& h) {
    View* v = h.layer<View>();
    return v && test(v);
  };
}

const CarryCase kCases[] = {
    {"bath_spray",
     [](headless::Harness& h) {
       if (!entered<Phase1_SwinmingView>(h)) return false;
       const Vec2 knob = areaCentre("tap knob");
       h.tap(knob.x, knob.y);
       return waitForArea(h, "spray 1", 8);
     },
     "spray 1", "tub", on<Phase1_SwinmingView>([](auto* v) { return v->isSprayHeld; }),
     on<Phase1_SwinmingView>([](auto* v) { return v->bathStep == BathStep::Decorations; })},
    {"coconut",
     [](headless::Harness& h) { return entered<phase2_CoconutView>(h) && waitForArea(h, "coconut", 5); },
     "coconut", "mouth", on<phase2_CoconutView>([](auto* v) { return v->isDragging; }),
     on<phase2_CoconutView>([](auto* v) { return v->playStep == PlayStep::JellyFish; })},
    {"baby_bath_bubble_bath",
     [](headless::Harness& h) {
       auto* v = entered<Phase3_BabyBath>(h);
       if (!v) return false;
       v->setToolForNextItem(0.1f, BabyTool::BubbleBath, false);
       return waitForArea(h, "bubble bath", 2);
     },
     "bubble bath", "baby", on<Phase3_BabyBath>([](auto* v) { return v->carryingBubbleBath; }),
     on<Phase3_BabyBath>([](auto* v) { return v->currentTool == BabyTool::Flowers; })},
    {"dolphin_wash_bubble_bath",
     [](headless::Harness& h) {
       return entered<phase5_DolfinWash>(h) && waitForArea(h, "bubble bath (item 2)", 8);
     },
     "bubble bath (item 2)", "ring", on<phase5_DolfinWash>([](auto* v) { return v->dragTool == 1; }),
     on<phase5_DolfinWash>([](auto* v) { return v->dragTool == -1 && !v->restHand->isVisible(); })},
    {"dolphin_play_plant",
     [](headless::Harness& h) { return entered<phase6_DolfinPlayView>(h) && waitForArea(h, "plant", 12); },
     "plant", "hand (plant)", on<phase6_DolfinPlayView>([](auto* v) { return v->isPlantDragged; }),
     on<phase6_DolfinPlayView>([](auto* v) { return v->playStage == 2; })},
};

/// A point of the canvas where a touch that begins takes no area.
Vec2 freeSpot() {
  const std::vector<reef::AreaOnScreen> areas = testutil::areasNow();
  for (float y = 740; y > 20; y -= 24) {
    for (float x = 1000; x > 20; x -= 24) {
      bool taken = false;
      for (const reef::AreaOnScreen& a : areas) taken = taken || a.reach.containsPoint(Vec2(x, y));
      if (!taken) return Vec2(x, y);
    }
  }
  return Vec2(-1, -1);
}

class CarryingFinger : public ::testing::TestWithParam<CarryCase> {
 protected:
  headless::Harness h;
};

TEST_P(CarryingFinger, OtherFingersNeitherMoveNorDropTheTool) {
  const CarryCase& c = GetParam();
  ASSERT_TRUE(c.ready(h)) << "could not bring the activity to the pick";
  const Vec2 spot = freeSpot();
  ASSERT_GE(spot.x, 0);
  const Vec2 from = areaCentre(c.pick);
  h.down(from.x, from.y, 0);
  h.move(from.x + 1, from.y + 1, 0);
  ASSERT_TRUE(c.carried(h)) << "not picked up";
  ASSERT_TRUE(testutil::showsArea(c.drop));
  const Vec2 to = areaCentre(c.drop);

  // A second finger touches a free spot, moves over the place of work, lifts there.
  h.down(spot.x, spot.y, 1);
  h.move(to.x, to.y, 1);
  EXPECT_FALSE(c.worked(h)) << "another finger's move carried the tool there";
  h.up(to.x, to.y, 1);
  EXPECT_TRUE(c.carried(h)) << "another finger's lift dropped the tool";
  EXPECT_FALSE(c.worked(h));

  // The carrying finger brings it.
  h.move(to.x, to.y, 0);
  EXPECT_TRUE(c.worked(h)) << "the carrying finger no longer carries it";
  h.up(to.x, to.y, 0);
}

INSTANTIATE_TEST_SUITE_P(Activities, CarryingFinger, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
