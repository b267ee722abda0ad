// The scene scaffold headless: view scaling at set-up and when the host asks
// mid-scene, the touch position rule, input enabling, and the activities'
// shared back-key exit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/scene_base.h"
#include "app/transition_round_fade.h"
#include "engine/audio/audio.h"
#include "engine/runtime/director.h"
#include "engine/scene/layer.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

// A screen built on the scaffold, as every game screen is: per-frame scaling
// check, scale at set-up, touch on after 1 s, back key on after 2 s.
class ProbeLayer : public GameLayer {
 public:
  static ProbeLayer* create() { return createLayer<ProbeLayer>(); }
  static reef::Scene* scene() { return sceneWith<ProbeLayer>(); }
  // The base init comes first and its failure ends the set-up. Then the per-frame check is
  // registered, the current ScalePixels is applied at once, and touch is switched on by a timer.
  // Tests that tap must therefore advance at least 1 s first.
  bool init() override {
    if (!GameLayer::init()) return false;
    scheduleScaleMyView();
    ScaleMyView_Init();
    scheduleOnce(&ProbeLayer::touchOnOff, 1.0f);
    return true;
  }
  void touchOnOff(float) { setTouchEnabled(true); }
  // updateTouchPoint() returns false for an empty set and otherwise leaves the converted position
  // in touchPoint, so a position is recorded only when there was a touch. The two handlers below
  // work the same way.
  void onTouchesBegan(const reef::TouchSet& t) override {
    if (updateTouchPoint(t)) began.push_back(touchPoint);
  }
  void onTouchesMoved(const reef::TouchSet& t) override {
    if (updateTouchPoint(t)) moved.push_back(touchPoint);
  }
  void onTouchesEnded(const reef::TouchSet& t) override {
    if (updateTouchPoint(t)) ended.push_back(touchPoint);
  }
  // Positions in the layer's own space, one entry for each delivered set.
  std::vector<Vec2> began, moved, ended;
};

// Turns touch and the back key on during init, with no timer. The back-key tests can press at
// once, and finding both inputs off afterwards shows that the exit switched them off.
class ProbeActivity : public ActivityLayer {
 public:
  static ProbeActivity* create() { return createLayer<ProbeActivity>(); }
  static reef::Scene* scene() { return sceneWith<ProbeActivity>(); }
  bool init() override {
    if (!ActivityLayer::init()) return false;
    setTouchEnabled(true);
    setKeypadEnabled(true);
    return true;
  }
};

using testutil::noLaunch;

// Readable test names for numbers: "minus90", "100", "0_5".
std::string numberName(double v) {
  // std::to_string writes six decimals, so 0.5 starts as "0.500000" and 100 as "100.000000".
  std::string s = std::to_string(v);
  // Trimming stops at the decimal point, so 100 keeps its own zeros: "100.000000" becomes "100."
  // here and "100" on the next line.
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  for (char& ch : s)
    if (ch == '.') ch = '_';
  if (s[0] == '-') s = "minus" + s.substr(1);
  return s;
}

std::string textName(const char* text) {
  std::string s;
  // Only the minus sign is replaced, turning "-91" into "minus91". Other characters pass
  // unchanged, so a case text must otherwise be valid in a test name.
  for (const char* p = text; *p; ++p) s += *p == '-' ? std::string("minus") : std::string(1, *p);
  return s;
}

// --- view scaling at set-up -------------------------------------------------

struct InitCase {
  // The sign picks the fixed edge and the size picks the height in percent: 90 keeps the top edge
  // (anchor y 1) at 0.9, -90 keeps the bottom edge (anchor y 0) at 0.9. Zero counts as positive.
  float scalePixels;
  Vec2 anchor;
  float scaleY;
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << "ScalePixels " << c.scalePixels; }

class ScaleInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(ScaleInit, AppliesAnchorAndHeightAtOnce) {
  const InitCase c = GetParam();
  headless::Harness h(noLaunch());
  // Has to be set before runAlone() builds the layer, because the layer's init is what applies it.
  ScalePixels = c.scalePixels;
  IsScaleWithAnimation = true;  // cleared by the set-up
  ProbeLayer* layer = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->getAnchorPoint(), c.anchor);
  EXPECT_FLOAT_EQ(layer->getScaleY(), c.scaleY);
  EXPECT_FLOAT_EQ(layer->getScaleX(), 1.0f);
  EXPECT_FALSE(IsScaleWithAnimation);
  // The set-up changes the height directly; a running action here would mean that it was animated
  // instead.
  EXPECT_EQ(layer->getNumberOfRunningActions(), 0u);
  // The fixed edge stays where it was on the full screen.
  const float fixedY = c.anchor.y * 768;
  // At 90 the layer's top, 768, must still land on 768 while its bottom moves up to 76.8. At -90
  // it is the bottom, 0, that stays. The next check shows that the width is not scaled.
  EXPECT_NEAR(layer->convertToWorldSpace(Vec2(0, fixedY)).y, fixedY, 1e-3);
  EXPECT_NEAR(layer->convertToWorldSpace(Vec2(1024, fixedY)).x, 1024, 1e-3);
}

// Heights outside 10 %..100 % are held at the nearest bound: 0 would make
// the layer flat (and its touch conversion singular), 1000x would fill
// nothing but a sliver of the layer.
INSTANTIATE_TEST_SUITE_P(Values, ScaleInit,
                         ::testing::Values(InitCase{100, {0.5f, 1}, 1.0f}, InitCase{-90, {0.5f, 0}, 0.9f},
                                           InitCase{90, {0.5f, 1}, 0.9f}, InitCase{1, {0.5f, 1}, 0.1f},
                                           InitCase{0, {0.5f, 1}, 0.1f}, InitCase{-1, {0.5f, 0}, 0.1f},
                                           InitCase{100000, {0.5f, 1}, 1.0f},
                                           InitCase{-100000, {0.5f, 0}, 1.0f}, InitCase{2147483648.0f, {0.5f, 1}, 1.0f}),
                         [](const auto& info) { return "pixels_" + numberName(info.param.scalePixels); });

// --- view scaling arriving mid-scene ----------------------------------------

struct ArrivalCase {
  const char* text;  ///< What the host sends; ScalePixels becomes n + 1.
  Vec2 anchor;
  float scaleY;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Sends the height through the host callback while a scene is running, where the change is
// animated, in contrast to the immediate change that ScaleInit checks.
class ScaleArrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ScaleArrival, AnimatesWithinOneFrameOverHalfASecond) {
  const ArrivalCase c = GetParam();
  headless::Harness h(noLaunch());
  ProbeLayer* layer = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(layer, nullptr);
  // Lets the scene run for a while at full height first, so the value arrives in the middle of it
  // and not during its set-up.
  h.advance(0.3);
  ASSERT_FLOAT_EQ(layer->getScaleY(), 1.0f);

  h.hostCallback("ScaleMyView", c.text);  // delivered, and picked up, in this frame
  EXPECT_FALSE(IsScaleWithAnimation);
  EXPECT_EQ(layer->getAnchorPoint(), c.anchor);
  EXPECT_EQ(layer->getNumberOfRunningActions(), 1u);
  EXPECT_FLOAT_EQ(layer->getScaleY(), 1.0f);  // starts from the current height

  h.advance(0.25);
  // The height moves linearly, so half of the 0.5 s covers half of the distance: towards 0.9 it is
  // 1 - 0.1 / 2 = 0.95.
  EXPECT_NEAR(layer->getScaleY(), 1.0f + (c.scaleY - 1.0f) / 2, 1e-3);
  h.advance(0.25);
  // After the full 0.5 s the height must be exactly the target and, as checked below, the action
  // must be gone.
  EXPECT_FLOAT_EQ(layer->getScaleY(), c.scaleY);
  EXPECT_FLOAT_EQ(layer->getScaleX(), 1.0f);
  EXPECT_EQ(layer->getNumberOfRunningActions(), 0u);
  const float fixedY = c.anchor.y * 768;
  EXPECT_NEAR(layer->convertToWorldSpace(Vec2(512, fixedY)).y, fixedY, 1e-3);
}

// "89" becomes 90 and "-91" becomes -90, both a height of 0.9 but with opposite edges fixed. "99"
// becomes 100, which still runs an action although the height stays at 1. "abc" gives the lowest
// height with the top edge fixed, the result of reading it as 0: 0 + 1 is 1 %, held at 10 %.
INSTANTIATE_TEST_SUITE_P(Values, ScaleArrival,
                         ::testing::Values(ArrivalCase{"89", {0.5f, 1}, 0.9f}, ArrivalCase{"-91", {0.5f, 0}, 0.9f},
                                           ArrivalCase{"99", {0.5f, 1}, 1.0f},
                                           ArrivalCase{"abc", {0.5f, 1}, 0.1f}),
                         [](const auto& info) { return textName(info.param.text); });

TEST(ScaleArrival, SecondValueRestartsFromTheCurrentHeight) {
  headless::Harness h(noLaunch());
  ProbeLayer* layer = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(layer, nullptr);
  h.hostCallback("ScaleMyView", "89");
  h.advance(0.25);
  // The measured height is kept as the start of the second animation, so the later checks do not
  // depend on where the frames happened to fall.
  const float midway = layer->getScaleY();
  ASSERT_NEAR(midway, 0.95f, 1e-3);

  h.hostCallback("ScaleMyView", "-81");  // 80 %, bottom edge fixed
  EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0));
  EXPECT_EQ(layer->getNumberOfRunningActions(), 1u);  // the old animation is gone
  EXPECT_NEAR(layer->getScaleY(), midway, 1e-3);
  h.advance(0.25);
  // Halfway again, but measured from the interrupted height: from about 0.95 towards 0.8 this is
  // about 0.875. Starting over from 1.0 would give 0.9.
  EXPECT_NEAR(layer->getScaleY(), midway + (0.8f - midway) / 2, 1e-3);
  h.advance(0.25);
  EXPECT_FLOAT_EQ(layer->getScaleY(), 0.8f);
  h.advance(0.5);  // nothing left of the first animation pulls it back
  EXPECT_FLOAT_EQ(layer->getScaleY(), 0.8f);
}

TEST(ScaleArrival, LaterSceneTakesTheHeightAtOnce) {
  headless::Harness h(noLaunch());
  ProbeLayer* first = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(first, nullptr);
  h.hostCallback("ScaleMyView", "-86");
  // Longer than the 0.5 s animation, so the first layer has settled at 0.85 before it is replaced.
  h.advance(0.6);
  reef::Director::instance().replaceScene(ProbeLayer::scene());
  h.step();
  // This layer never saw the callback. Its height comes from ScalePixels, which still holds -85
  // when its init runs, so it starts at 0.85 without an action.
  ProbeLayer* second = h.layer<ProbeLayer>();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->getAnchorPoint(), Vec2(0.5f, 0));
  EXPECT_FLOAT_EQ(second->getScaleY(), 0.85f);
  EXPECT_EQ(second->getNumberOfRunningActions(), 0u);
}

// --- touch position -----------------------------------------------------------

struct TouchCase {
  // The size of the host's screen. The tap is given in design units, so the same numbers serve for
  // every frame size.
  reef::Size frame;
  float scalePixels;
  Vec2 tapAt;     ///< Design units on the screen.
  Vec2 expected;  ///< In the layer's space.
};

void PrintTo(const TouchCase& c, std::ostream* os) {
  *os << c.frame.width << "x" << c.frame.height << " at " << c.scalePixels << "%";
}

class TouchPosition : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchPosition, ConvertsIntoTheLayersSpace) {
  const TouchCase c = GetParam();
  headless::Harness h(noLaunch(c.frame));
  ScalePixels = c.scalePixels;
  ProbeLayer* layer = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(layer, nullptr);
  // Waits for the 1 s timer that enables touch; before it runs the tap would not reach the layer.
  h.advance(1.0);
  ASSERT_TRUE(layer->isTouchEnabled());
  h.tap(c.tapAt.x, c.tapAt.y);
  ASSERT_EQ(layer->began.size(), 1u);
  ASSERT_EQ(layer->ended.size(), 1u);
  EXPECT_NEAR(layer->began[0].x, c.expected.x, 0.05);
  EXPECT_NEAR(layer->began[0].y, c.expected.y, 0.05);
  // touchPoint keeps the last converted position after the tap is over.
  EXPECT_NEAR(layer->touchPoint.y, c.expected.y, 0.05);
}

// At 100 % the design position comes back unchanged on all four frame sizes. When scaled, the
// distance from the fixed edge is divided by the height: at -50 a tap at 192 gives 192 / 0.5 =
// 384, and at 90 a tap at 76.8 gives 768 - 691.2 / 0.9 = 0.
INSTANTIATE_TEST_SUITE_P(
    Frames, TouchPosition,
    ::testing::Values(TouchCase{{1024, 768}, 100, {100, 200}, {100, 200}},
                      TouchCase{{2048, 1536}, 100, {512, 384}, {512, 384}},
                      TouchCase{{1920, 1080}, 100, {1000, 10}, {1000, 10}},
                      TouchCase{{800, 480}, 100, {256, 700}, {256, 700}},
                      // Top edge fixed at 768: the screen's 768 - 0.9 * 768 is the layer's 0.
                      TouchCase{{1024, 768}, 90, {300, 76.8f}, {300, 0}},
                      TouchCase{{1024, 768}, 90, {300, 768}, {300, 768}},
                      // Bottom edge fixed: the screen's 0.5 * 768 is the layer's 768.
                      TouchCase{{1024, 768}, -50, {700, 384}, {700, 768}},
                      TouchCase{{1280, 800}, -50, {700, 192}, {700, 384}}),
    [](const auto& info) {
      const TouchCase& c = info.param;
      // The tap position is part of the name because rows share a frame and a scale; the two rows
      // at 90 differ only in the tap's y.
      return numberName(c.frame.width) + "x" + numberName(c.frame.height) + "_at_" + numberName(c.scalePixels) +
             "_" + numberName(c.tapAt.x) + "_" + numberName(c.tapAt.y);
    });

TEST(TouchPosition, FirstTouchOfTheSetIsUsed) {
  headless::Harness h(noLaunch());
  ProbeLayer* layer = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(layer, nullptr);
  h.advance(1.0);
  reef::Director& director = reef::Director::instance();
  // The director is fed directly here, below the harness's tap(), so the points are converted from
  // design units first.
  const Vec2 a = director.convertToUI(Vec2(100, 100));
  const Vec2 b = director.convertToUI(Vec2(900, 700));
  director.touchesBegan({{0, a}, {1, b}});
  h.step();
  // One set, one position: the first finger's.
  ASSERT_EQ(layer->began.size(), 1u);
  EXPECT_NEAR(layer->began[0].x, 100, 0.05);
  EXPECT_NEAR(layer->began[0].y, 100, 0.05);
  // The order is reversed on purpose: finger 1 now comes first, so 900, 700 is expected. The place
  // in the set decides, not the lowest finger id.
  director.touchesEnded({{1, b}, {0, a}});
  h.step();
  ASSERT_EQ(layer->ended.size(), 1u);
  EXPECT_NEAR(layer->ended[0].x, 900, 0.05);
  EXPECT_NEAR(layer->ended[0].y, 700, 0.05);
}

TEST(TouchPosition, EmptySetLeavesThePointAlone) {
  headless::Harness h(noLaunch());
  ProbeLayer* layer = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(layer, nullptr);
  // A recognisable value that must survive the call; the false result is what keeps the handlers
  // above from recording a stale point.
  layer->touchPoint = Vec2(7, 9);
  EXPECT_FALSE(layer->updateTouchPoint({}));
  EXPECT_EQ(layer->touchPoint, Vec2(7, 9));
}

// --- input enabling -----------------------------------------------------------

TEST(InputEnabling, TouchBeforeTheEnablerIsNeverDelivered) {
  headless::Harness h(noLaunch());
  ProbeLayer* layer = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(layer, nullptr);
  h.advance(0.5);
  // The finger goes down at 0.5 s and touch is enabled at 1 s, while it is still held. Since the
  // layer missed the start of this touch, its move and its end must not arrive either.
  h.down(500, 400);
  h.advance(0.8);  // the enabler runs while the finger is down
  ASSERT_TRUE(layer->isTouchEnabled());
  h.move(510, 400);
  h.up(520, 400);
  EXPECT_TRUE(layer->began.empty());
  EXPECT_TRUE(layer->moved.empty());
  EXPECT_TRUE(layer->ended.empty());

  h.tap(600, 300);  // a fresh touch after the enabler arrives
  ASSERT_EQ(layer->began.size(), 1u);
  EXPECT_NEAR(layer->began[0].x, 600, 0.05);
  EXPECT_EQ(layer->ended.size(), 1u);
}

// --- the activities' back key ----------------------------------------------

TEST(ActivityBackKey, LeavesForTheLevelSelectionThroughTheRoundFade) {
  headless::Harness h(noLaunch());
  ProbeActivity* activity = testutil::runAlone<ProbeActivity>(h);
  ASSERT_NE(activity, nullptr);
  reef::Audio::instance().playBackgroundMusic("MAIN SCREEN.mp3", true);
  reef::Audio::instance().playEffect("Other button.mp3", true);
  // Forgets the two starts above, so the checks see only what the back key causes.
  h.clearEvents();

  h.back();
  EXPECT_FALSE(activity->isKeypadEnabled());
  EXPECT_FALSE(activity->isTouchEnabled());
  // Leaving silences the effects once, while the music plays on into the level selection.
  EXPECT_EQ(h.eventsOf("sound_stop_all").size(), 1u);
  EXPECT_TRUE(h.eventsOf("music_stop").empty());
  EXPECT_TRUE(h.waitForScene("LevelScreen", 2.0));
  // 1.5 s is the length of the round fade; the tolerance takes in the few frames before the press.
  EXPECT_NEAR(h.now(), 1.5, 0.1);
  EXPECT_EQ(reef::Audio::instance().currentMusic(), "MAIN SCREEN.mp3");
  EXPECT_FALSE(reef::Audio::instance().isMusicPaused());
}

TEST(ActivityBackKey, SecondPressWhileLeavingIsIgnored) {
  headless::Harness h(noLaunch());
  ASSERT_NE(testutil::runAlone<ProbeActivity>(h), nullptr);
  h.back();
  h.back();
  // Two presses come before the fade has moved on and a third one in the middle of it.
  h.advance(0.5);
  h.back();
  ASSERT_TRUE(h.waitForScene("LevelScreen", 2.0));
  // Long enough for a second fade, had one been started, to finish and show up in the count below.
  h.advance(2.0);
  EXPECT_EQ(h.sceneName(), "LevelScreen");
  size_t levelScenes = 0;
  // The comparison adds 0 or 1, so the sum is the number of times the level selection became the
  // scene.
  for (const reef::Event& e : h.eventsOf("scene")) levelScenes += e.str("name") == "LevelScreen";
  EXPECT_EQ(levelScenes, 1u);
}

TEST(ActivityBackKey, NothingIsHiddenFromThePictureByDefault) {
  headless::Harness h(noLaunch());
  ProbeActivity* activity = testutil::runAlone<ProbeActivity>(h);
  ASSERT_NE(activity, nullptr);
  // An activity that does not override the list contributes no nodes to it.
  EXPECT_TRUE(activity->nodesHiddenInPicture().empty());
}

}  // namespace

TEST(ScaleArrival, ValueArrivingDuringARoundFadeReachesTheIncomingScene) {
  headless::Harness h(noLaunch());
  ProbeLayer* first = testutil::runAlone<ProbeLayer>(h);
  ASSERT_NE(first, nullptr);
  replaceWithRoundFade(ProbeLayer::scene());
  h.step();
  // 0.4 s is before the swap at 0.75 s, so the incoming layer is still hidden when the value
  // arrives. The arrival flag is a single global seen by both layers, and the one that clears it
  // must not keep the height from the other.
  h.advance(0.4);  // both scenes are on stage, each checking every frame
  h.hostCallback("ScaleMyView", "89");
  // Brings the total to 1.9 s, past both the fade's end at 1.5 s and the 0.5 s of the height
  // animation.
  h.advance(1.5);
  ProbeLayer* second = h.layer<ProbeLayer>();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  // While the fade runs, the running scene is the transition itself; only afterwards is it the
  // layer's own parent.
  EXPECT_EQ(reef::Director::instance().getRunningScene(), second->getParent()) << "the fade is over";
  EXPECT_FALSE(IsScaleWithAnimation);
  EXPECT_EQ(second->getAnchorPoint(), Vec2(0.5f, 1));
  EXPECT_FLOAT_EQ(second->getScaleY(), 0.9f);
}
