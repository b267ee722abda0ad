// The touch-area overlay against the hit tests. For a table of areas of every
// screen, found by name among what the overlay would draw: a touch just
// outside the outline does nothing, one just inside does what the area is
// for. The areas come and go with the state of the screen, and the overlay
// changes the frame exactly where it outlines and names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/bath/Phase1_SwinmingView.h"
#include "activities/castle/phase4_CasttleView.h"
#include "activities/coconut/phase2_CoconutView.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "app/globals.h"
#include "components/SettingPanel.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"
#include "support/game_test_util.h"
#include "support/touch_areas_util.h"

namespace {

using Kind = reef::TouchArea::Kind;
using reef::AreaOnScreen;
using reef::Rect;
using reef::Vec2;
using testutil::areaCentre;
using testutil::areaNamesNow;
using testutil::areasNow;
using testutil::findArea;
using testutil::waitForArea;

enum class Edge { Left, Right, Bottom, Top };
constexpr Edge kEdges[] = {Edge::Left, Edge::Right, Edge::Bottom, Edge::Top};
const char* edgeName(Edge e) {
  switch (e) {
    case Edge::Left:
      return "left";
    case Edge::Right:
      return "right";
    case Edge::Bottom:
      return "bottom";
    case Edge::Top:
      return "top";
  }
  return "";
}

// Half a design unit from an edge, in the middle of the other side.
constexpr float kStep = 0.5f;
Vec2 nearEdge(const Rect& r, Edge e, float out) {
  switch (e) {
    case Edge::Left:
      return Vec2(r.minX() - out, r.midY());
    case Edge::Right:
      return Vec2(r.maxX() + out, r.midY());
    case Edge::Bottom:
      return Vec2(r.midX(), r.minY() - out);
    case Edge::Top:
      return Vec2(r.midX(), r.maxY() + out);
  }
  return {};
}

bool onCanvas(Vec2 p) { return p.x >= 0 && p.x <= 1024 && p.y >= 0 && p.y <= 768; }

// Another area would take a touch at p: for a carried thing another drop,
// for a touch that begins there another touch area or a button.
bool inOtherArea(const std::vector<AreaOnScreen>& areas, const AreaOnScreen& self, Vec2 p) {
  const bool drop = self.kind == Kind::Drop;
  return std::any_of(areas.begin(), areas.end(), [&](const AreaOnScreen& a) {
    return a.name != self.name && (a.kind == Kind::Drop) == drop && a.reach.containsPoint(p);
  });
}

// --- bringing screens to a state ----------------------------------------------

template <class View>
View* entered(headless::Harness& h) {
  View* v = testutil::enterScene<View>(h);
  if (v)
    testutil::stepUntil(
        h, [v] { return v->isTouchEnabled(); }, 6);
  return v;
}

void tapArea(headless::Harness& h, const std::string& name) {
  const Vec2 p = areaCentre(name);
  h.tap(p.x, p.y);
}

/// Picks up what the area `name` offers and moves it a little: the finger
/// stays down and the drop areas of the carried thing show.
void carryFrom(headless::Harness& h, const std::string& name) {
  const Vec2 p = areaCentre(name);
  h.down(p.x, p.y);
  h.move(p.x + 1, p.y + 1);
}

Phase1_SwinmingView* bath(headless::Harness& h) { return entered<Phase1_SwinmingView>(h); }
Phase1_SwinmingView* bathWithSpraysLit(headless::Harness& h) {
  Phase1_SwinmingView* v = bath(h);
  if (!v) return nullptr;
  tapArea(h, "tap knob");
  waitForArea(h, "spray 1", 8);
  return v;
}

// --- the table ----------------------------------------------------------------

struct ProbeCase {
  const char* label;
  /// Brings the screen to the state and returns its layer.
  std::function<reef::Layer*(headless::Harness&)> prepare;
  const char* area;
  Edge inside;  ///< Which edge the touch inside lies next to.
  /// The area did its work.
  std::function<bool(reef::Layer*)> landed;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.label; }

template <class View>
std::function<bool(reef::Layer*)> on(std::function<bool(View*)> f) {
  return [f](reef::Layer* l) { return f(dynamic_cast<View*>(l)); };
}

const ProbeCase kCases[] = {
    {"bath_tap_knob", [](headless::Harness& h) -> reef::Layer* { return bath(h); }, "tap knob", Edge::Left,
     on<Phase1_SwinmingView>([](auto* v) { return v->bathStep == BathStep::Spray; })},
    {"bath_spray_icon", [](headless::Harness& h) -> reef::Layer* { return bathWithSpraysLit(h); }, "spray 1",
     Edge::Top, on<Phase1_SwinmingView>([](auto* v) { return v->isSprayHeld && v->heldToolIndex == 0; })},
    {"bath_tub",
     [](headless::Harness& h) -> reef::Layer* {
       Phase1_SwinmingView* v = bathWithSpraysLit(h);
       carryFrom(h, "spray 1");
       return v;
     },
     "tub", Edge::Right,
     on<Phase1_SwinmingView>([](auto* v) { return v->bathStep == BathStep::Decorations; })},
    {"bath_shower",
     [](headless::Harness& h) -> reef::Layer* {
       Phase1_SwinmingView* v = bath(h);
       if (v) v->bathStep = BathStep::FirstShower;
       return v;
     },
     "shower", Edge::Bottom, on<Phase1_SwinmingView>([](auto* v) { return v->bathStep == BathStep::Soap; })},
    {"bath_hair",
     [](headless::Harness& h) -> reef::Layer* {
       Phase1_SwinmingView* v = bath(h);
       if (!v) return nullptr;
       v->bathStep = BathStep::Shampoo;
       for (reef::Sprite* icon : v->shampooIcons) icon->setOpacity(255);
       carryFrom(h, "shampoo 1");
       return v;
     },
     "hair", Edge::Top, on<Phase1_SwinmingView>([](auto* v) { return v->shampooRubCount == 1; })},
    {"bath_panel_button", [](headless::Harness& h) -> reef::Layer* { return bath(h); }, "panel", Edge::Right,
     on<Phase1_SwinmingView>([](auto*) { return settingObjPhase1.get() && settingObjPhase1->isOpen; })},
    {"coconut_mouth",
     [](headless::Harness& h) -> reef::Layer* {
       auto* v = entered<phase2_CoconutView>(h);
       waitForArea(h, "coconut");
       carryFrom(h, "coconut");
       return v;
     },
     "mouth", Edge::Top, on<phase2_CoconutView>([](auto* v) { return v->playStep == PlayStep::JellyFish; })},
    {"coconut_friend",
     [](headless::Harness& h) -> reef::Layer* {
       auto* v = entered<phase2_CoconutView>(h);
       waitForArea(h, "jelly fish");
       return v;
     },
     "jelly fish", Edge::Bottom, on<phase2_CoconutView>([](auto* v) { return v->fishTapCount == 1; })},
    {"baby_bath_button",
     [](headless::Harness& h) -> reef::Layer* {
       auto* v = entered<Phase3_BabyBath>(h);
       waitForArea(h, "bubble bath");
       return v;
     },
     "bubble bath", Edge::Right, on<Phase3_BabyBath>([](auto* v) { return v->carryingBubbleBath; })},
    {"baby_bath_baby",
     [](headless::Harness& h) -> reef::Layer* {
       auto* v = entered<Phase3_BabyBath>(h);
       waitForArea(h, "bubble bath");
       carryFrom(h, "bubble bath");
       return v;
     },
     "baby", Edge::Left, on<Phase3_BabyBath>([](auto* v) { return v->currentTool == BabyTool::Flowers; })},
    {"castle_sand",
     [](headless::Harness& h) -> reef::Layer* {
       auto* v = entered<phase4_CasttleView>(h);
       waitForArea(h, "sand 1 (item 10)");
       return v;
     },
     "sand 1 (item 10)", Edge::Top, on<phase4_CasttleView>([](auto* v) { return v->sandTapped == 1; })},
    {"dolphin_wash_tray",
     [](headless::Harness& h) -> reef::Layer* {
       auto* v = entered<phase5_DolfinWash>(h);
       waitForArea(h, "bubble bath (item 2)");
       return v;
     },
     "bubble bath (item 2)", Edge::Left, on<phase5_DolfinWash>([](auto* v) { return v->dragTool == 1; })},
    {"dolphin_wash_ring",
     [](headless::Harness& h) -> reef::Layer* {
       auto* v = entered<phase5_DolfinWash>(h);
       waitForArea(h, "bubble bath (item 2)");
       carryFrom(h, "bubble bath (item 2)");
       return v;
     },
     "ring", Edge::Bottom, on<phase5_DolfinWash>([](auto* v) { return v->dragTool == -1; })},
    {"dolphin_play_dolphin",
     [](headless::Harness& h) -> reef::Layer* { return entered<phase6_DolfinPlayView>(h); }, "dolphin",
     Edge::Top, on<phase6_DolfinPlayView>([](auto* v) { return v->dolphinBusy; })},
    {"dolphin_play_hand",
     [](headless::Harness& h) -> reef::Layer* {
       auto* v = entered<phase6_DolfinPlayView>(h);
       waitForArea(h, "plant");
       carryFrom(h, "plant");
       return v;
     },
     "hand (plant)", Edge::Right, on<phase6_DolfinPlayView>([](auto* v) { return !v->isPlantDragged; })},
    {"main_screen_play",
     [](headless::Harness& h) -> reef::Layer* {
       // The first 1.5 s an invisible button over the whole screen takes
       // every touch; the play button is free once it has gone.
       waitForArea(h, "play");
       testutil::stepUntil(
           h, [] { return !testutil::showsArea("blocker"); }, 3);
       return h.layer<MainScreen>();
     },
     "play", Edge::Bottom, on<MainScreen>([](auto* v) { return v->nextAction == 1; })},
    {"level_selection_card", [](headless::Harness& h) -> reef::Layer* { return entered<LevelScreen>(h); },
     "card 1", Edge::Left, on<LevelScreen>([](auto* v) { return v->nextAction == 2; })},
};

class AreaProbe : public ::testing::TestWithParam<ProbeCase> {
 protected:
  /// One touch at p, as the area's kind is used: a carried thing moves there;
  /// a touch presses (its effect is judged before the lift); a button is
  /// pressed and released.
  bool landsAt(Kind kind, Vec2 p, reef::Layer* layer) {
    if (kind == Kind::Drop) {
      h.move(p.x, p.y);
      return GetParam().landed(layer);
    }
    h.down(p.x, p.y);
    if (kind == Kind::Button) h.up(p.x, p.y);
    const bool landed = GetParam().landed(layer);
    if (kind == Kind::Touch) h.up(p.x, p.y);
    return landed;
  }

  headless::Harness h;
};

// Each touch is aimed at the outline as the overlay would draw it in the
// frame before: the input of the next frame meets the screen as it stands
// then (a friend that swims, a pulsing button or ring move between touches).
TEST_P(AreaProbe, JustOutsideTheOutlineDoesNothingJustInsideLands) {
  const ProbeCase& c = GetParam();
  reef::Layer* layer = c.prepare(h);
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(testutil::showsArea(c.area)) << "shown: " << ::testing::PrintToString(areaNamesNow());
  ASSERT_FALSE(c.landed(layer)) << "already done before the touch";

  // Around the outline, where no other area takes the touch.
  int probed = 0;
  for (Edge e : kEdges) {
    const std::vector<AreaOnScreen> areas = areasNow();
    const AreaOnScreen* area = findArea(areas, c.area);
    ASSERT_NE(area, nullptr) << "gone after the touch outside the " << edgeName(e) << " edge";
    const Vec2 p = nearEdge(area->reach, e, kStep);
    if (!onCanvas(p) || inOtherArea(areas, *area, p)) continue;
    ++probed;
    EXPECT_FALSE(landsAt(area->kind, p, layer))
        << "just outside the " << edgeName(e) << " edge, at (" << p.x << ", " << p.y << ")";
  }
  EXPECT_GT(probed, 0) << "no free place around the outline";

  const std::vector<AreaOnScreen> areas = areasNow();
  const AreaOnScreen* area = findArea(areas, c.area);
  ASSERT_NE(area, nullptr);
  const Vec2 in = nearEdge(area->reach, c.inside, -kStep);
  EXPECT_TRUE(landsAt(area->kind, in, layer))
      << "just inside the " << edgeName(c.inside) << " edge, at (" << in.x << ", " << in.y << ")";
}

INSTANTIATE_TEST_SUITE_P(Screens, AreaProbe, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// --- areas follow the state -------------------------------------------------------

bool shows(const std::string& name) {
  const std::vector<std::string> names = areaNamesNow();
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(TouchAreas, ComeAndGoWithTheBathSteps) {
  headless::Harness h;
  auto* v = testutil::enterScene<Phase1_SwinmingView>(h);
  ASSERT_NE(v, nullptr);
  // Touch is still off: the layer offers nothing, the panel's button is there.
  EXPECT_FALSE(shows("tap knob"));
  EXPECT_TRUE(shows("panel"));
  ASSERT_TRUE(testutil::stepUntil(
      h, [v] { return v->isTouchEnabled(); }, 6));
  EXPECT_TRUE(shows("tap knob"));
  EXPECT_FALSE(shows("spray 1"));
  EXPECT_FALSE(shows("shower"));
  EXPECT_FALSE(shows("tub"));

  tapArea(h, "tap knob");
  EXPECT_FALSE(shows("tap knob"));
  EXPECT_FALSE(shows("spray 1"));  // lit 5 s later
  ASSERT_TRUE(waitForArea(h, "spray 3", 8));
  EXPECT_TRUE(shows("spray 1") && shows("spray 2"));

  // Carried: the sprays can no longer be picked, the tub takes the spray, the
  // panel hides at the first move.
  carryFrom(h, "spray 2");
  EXPECT_TRUE(shows("tub"));
  EXPECT_FALSE(shows("spray 1") || shows("spray 2") || shows("spray 3"));
  EXPECT_FALSE(shows("panel"));
  const std::vector<AreaOnScreen> carried = areasNow();
  const AreaOnScreen* tub = findArea(carried, "tub");
  ASSERT_NE(tub, nullptr);
  EXPECT_EQ(tub->kind, Kind::Drop);
  EXPECT_EQ(tub->rect, Rect(613, 170, 130, 190));
  EXPECT_EQ(tub->reach, Rect(593, 150, 150, 210));  // the 20 x 20 finger square counted in

  // Let go short of the tub: the spray flies home, touch pauses for 0.3 s.
  const Vec2 p = areaCentre("tub");
  h.up(p.x - 200, p.y);
  EXPECT_FALSE(shows("tub"));
  EXPECT_FALSE(shows("spray 1"));
  EXPECT_TRUE(shows("panel"));
  ASSERT_TRUE(waitForArea(h, "spray 1", 1));

  // While the back key's fade runs (from the next frame), nothing takes a touch.
  h.back();
  h.step();
  EXPECT_TRUE(areasNow().empty()) << ::testing::PrintToString(areaNamesNow());
  ASSERT_TRUE(h.waitForScene("LevelScreen"));
  EXPECT_TRUE(waitForArea(h, "card 1", 5));
}

TEST(TouchAreas, FollowTheViewHeight) {
  headless::Harness h;
  auto* v = entered<Phase1_SwinmingView>(h);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(testutil::showsArea("shower"));  // only in the shower steps
  v->bathStep = BathStep::FirstShower;
  const std::vector<AreaOnScreen> before = areasNow();
  ASSERT_NE(findArea(before, "shower"), nullptr);
  EXPECT_EQ(findArea(before, "shower")->rect, Rect(634, 642, 100, 100));

  // The host asks for room: the screen shrinks to 80 % with its top edge
  // fixed, and the outline goes with it, where the touches now land.
  ScalePixels = 80;
  IsScaleWithAnimation = true;
  h.advance(1);
  const std::vector<AreaOnScreen> after = areasNow();
  const AreaOnScreen* shower = findArea(after, "shower");
  ASSERT_NE(shower, nullptr);
  EXPECT_NEAR(shower->rect.minY(), 768 - (768 - 642) * 0.8f, 0.01);
  EXPECT_NEAR(shower->rect.size.height, 80, 0.01);
  EXPECT_NEAR(shower->rect.minX(), 634, 0.01);
  h.tap(shower->rect.midX(), shower->rect.minY() + 1);
  EXPECT_EQ(v->bathStep, BathStep::Soap);
}

// The main screen's invisible blocker takes every touch for its first 1.5 s,
// touch on or not: the overlay shows the blocker alone then, and the buttons
// once it has gone, as the taps find them.
TEST(TouchAreasOnScreen, ShowOnlyTheBlockerWhileItSwallowsTheMainScreensTaps) {
  headless::Harness h;
  ASSERT_EQ(h.sceneName(), "MainScreen");
  auto* v = h.layer<MainScreen>();
  ASSERT_NE(v, nullptr);
  h.advance(1.2 - h.now());
  ASSERT_TRUE(v->isTouchEnabled());
  EXPECT_EQ(areaNamesNow(), std::vector<std::string>{"blocker"});
  const Vec2 play = testutil::centre(v->playButton);
  h.tap(play.x, play.y);
  EXPECT_EQ(v->nextAction, 0) << "the play button took a tap under the blocker";

  h.advance(0.5);
  const std::vector<std::string> after = areaNamesNow();
  EXPECT_EQ(testutil::count(after, "blocker"), 0u);
  for (const char* button : {"play", "sound", "voice"}) EXPECT_EQ(testutil::count(after, button), 1u) << button;
}

// --- the overlay over the frame ---------------------------------------------------

// Draws the bath in a state with and without the overlay: every changed pixel
// lies where the overlay paints, and every area's outline shows.
void expectOverlayOnlyWhereItPaints(const std::string& state) {
  SCOPED_TRACE(state);
  const std::vector<AreaOnScreen> areas = areasNow();
  ASSERT_FALSE(areas.empty());
  reef::TouchAreaOverlay overlay;
  const reef::Image plain = testutil::drawFrame();
  const reef::Image shown = testutil::drawFrame([&](reef::Renderer& r) { overlay.draw(r, areas); });
  ASSERT_FALSE(plain.empty());
  const std::vector<Rect> changed = testutil::differingPixels(plain, shown);
  ASSERT_FALSE(changed.empty());
  EXPECT_TRUE(testutil::allWithin(changed, overlay.paintedRegions(areas), 1));
  for (const AreaOnScreen& a : areas)
    EXPECT_GT(testutil::countWithin(changed, overlay.paintedRegions({a})), 0u) << a.name << " does not show";
  // Nothing is left behind: the next frame without the overlay is the plain one.
  EXPECT_TRUE(testutil::sameImage(testutil::drawFrame(), plain));
}

TEST(TouchAreaOverlay, ChangesTheFrameExactlyWhereItOutlinesAndNames) {
  headless::Harness h;
  ASSERT_NE(bathWithSpraysLit(h), nullptr);
  expectOverlayOnlyWhereItPaints("sprays lit");  // touch areas and the panel's buttons
  carryFrom(h, "spray 1");
  ASSERT_TRUE(testutil::showsArea("tub"));
  expectOverlayOnlyWhereItPaints("spray carried");  // a drop with its reach
}

}  // namespace
