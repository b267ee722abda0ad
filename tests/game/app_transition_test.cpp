// The round fade between screens: cover picture, its timing, the swap at half
// time and the hand-over at the end.
#include <gtest/gtest.h>

#include <string>

#include "app/scene_base.h"
#include "app/transition_round_fade.h"
#include "engine/runtime/director.h"
#include "engine/scene/sprite.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

// Screens of this test, named as the harness reports them.
class FadeFromLayer : public GameLayer {
 public:
  static FadeFromLayer* create() { return createLayer<FadeFromLayer>(); }
  static reef::Scene* scene() { return sceneWith<FadeFromLayer>(); }
};

// Counts its timer from the moment it enters (the start of the fade).
class FadeToLayer : public GameLayer {
 public:
  static FadeToLayer* create() { return createLayer<FadeToLayer>(); }
  static reef::Scene* scene() { return sceneWith<FadeToLayer>(); }
  bool init() override {
    if (!GameLayer::init()) return false;
    // Adds up the time passed to each call. A zero interval makes the timer fire every frame, and
    // the total can then be compared with the fade's clock.
    schedule([this](float dt) { lived += dt; }, reef::TimerKey{this, "lived"}, 0.0f, reef::kRepeatForever, 0.0f);
    return true;
  }
  void onTouchesBegan(const reef::TouchSet& t) override {
    // Counts a touch only if the set held one.
    if (updateTouchPoint(t)) ++touches;
  }
  double lived = 0;
  int touches = 0;
};

namespace {

// Brings a test to the first frame of a fade from FadeFromLayer to FadeToLayer and measures time
// from there. The scene pointers are plain ones and own nothing: once the fade has ended, from and
// fade must not be followed any more.
struct Fade {
  explicit Fade(headless::Options o = testutil::noLaunch()) : h(o) {
    testutil::runAlone<FadeFromLayer>(h);
    from = h.runningScene();
    incoming = FadeToLayer::scene();
    replaceWithRoundFade(incoming);
    h.step();  // the transition takes over at the start of this frame
    // Null if the running scene is not the round fade; cover() allows for that, while tests that
    // use fade directly assert it first.
    fade = dynamic_cast<TransitionRoundFade*>(h.runningScene());
    start = h.now();  // the cover's actions took a zero step in this frame
  }
  // Looked up afresh by tag on each call, so it gives null when the fade has no cover.
  reef::Node* cover() const { return fade ? fade->getChildByTag(TransitionRoundFade::kCoverTag) : nullptr; }
  double t() const { return h.now() - start; }
  // Takes a time since the start of the fade, not a step, so calls must go forward:
  // advanceTo(1.125) after advanceTo(0.75) advances by 0.375 s.
  void advanceTo(double when) { h.advance(when - t()); }

  headless::Harness h;
  reef::Scene* from = nullptr;
  reef::Scene* incoming = nullptr;
  TransitionRoundFade* fade = nullptr;
  double start = 0;
};

TEST(RoundFade, CoverStartsHugeAtTheCentreOverTheOutgoingScene) {
  Fade f;
  ASSERT_NE(f.fade, nullptr);
  EXPECT_FLOAT_EQ(f.fade->getDuration(), 1.5f);
  EXPECT_EQ(f.fade->getInScene(), f.incoming);
  EXPECT_EQ(f.fade->getOutScene(), f.from);
  reef::Node* cover = f.cover();
  ASSERT_NE(cover, nullptr);
  auto* sprite = dynamic_cast<reef::Sprite*>(cover);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->getTextureFile(), "CCTransitionRoundFade.png");
  EXPECT_EQ(cover->getLocalZOrder(), 2);
  EXPECT_EQ(cover->getTag(), static_cast<int>(0xFADEFADE));
  EXPECT_EQ(cover->getPosition(), reef::Vec2(512, 384));
  EXPECT_FLOAT_EQ(cover->getScaleX(), 17.0f);
  EXPECT_FLOAT_EQ(cover->getScaleY(), 17.0f);
  // The incoming scene is already on stage but stays hidden until half time.
  EXPECT_FALSE(f.incoming->isVisible());
  EXPECT_TRUE(f.from->isVisible());
  EXPECT_EQ(f.h.sceneName(), "FadeToLayer");  // the harness looks through to the incoming screen
}

TEST(RoundFade, ShrinksSwapsAtHalfTimeAndGrowsBack) {
  Fade f;
  ASSERT_NE(f.cover(), nullptr);
  // Holds a reference, so the cover can be measured throughout the test whatever the transition
  // does with it.
  reef::RefPtr<reef::Node> cover = f.cover();
  f.advanceTo(0.375);
  // The scale falls from 17 to 1 in the first 0.75 s, so at 0.375 s it is (17 + 1) / 2 = 9. The
  // way back passes 9 again at 1.125 s.
  EXPECT_NEAR(cover->getScaleX(), 9.0f, 0.3f);
  // Two frames short of half time, so the swap cannot have happened yet even with rounding.
  f.advanceTo(0.75 - 2.0 / 60);
  EXPECT_FALSE(f.incoming->isVisible());
  EXPECT_TRUE(f.from->isVisible());
  EXPECT_GT(cover->getScaleX(), 1.0f);

  f.advanceTo(0.75);
  EXPECT_TRUE(f.incoming->isVisible());
  EXPECT_FALSE(f.from->isVisible());
  // One frame changes the scale by 16 / 45, about 0.36, so the tolerance lets the turning point be
  // one frame off.
  EXPECT_NEAR(cover->getScaleX(), 1.0f, 0.4f);

  f.advanceTo(1.125);
  EXPECT_NEAR(cover->getScaleX(), 9.0f, 0.3f);
  f.advanceTo(1.5 - 2.0 / 60);
  EXPECT_EQ(f.h.runningScene(), f.fade);
}

TEST(RoundFade, NewSceneRunsAtOneAndAHalfSeconds) {
  Fade f;
  reef::Weak<reef::Scene> out = f.from;
  reef::Weak<reef::Node> cover = f.cover();
  // The cover must exist now, or finding the weak reference empty at the end would prove nothing.
  ASSERT_TRUE(cover);
  f.h.clearEvents();
  f.advanceTo(1.5 + 2.0 / 60);
  EXPECT_EQ(f.h.runningScene(), f.incoming);
  EXPECT_TRUE(f.incoming->isVisible());
  const auto scenes = f.h.eventsOf("scene");
  // With the earlier events cleared, the hand-over at the end of the fade has to be the only scene
  // change.
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].str("name"), "FadeToLayer");
  EXPECT_NEAR(scenes[0].t - f.start, 1.5, 2.0 / 60);
  // One more frame is run before the weak references are checked for release.
  f.h.step();
  EXPECT_FALSE(out) << "the outgoing scene is released";
  EXPECT_FALSE(cover) << "the cover went with the transition";
  // The incoming screen's timers ran from the start of the fade.
  auto* to = f.h.layer<FadeToLayer>();
  ASSERT_NE(to, nullptr);
  // The incoming layer's timer has kept pace with the whole fade, including the half in which the
  // layer was hidden.
  EXPECT_NEAR(to->lived, f.t(), 2.0 / 60);
}

TEST(RoundFade, ExitTakesTheCoverOffTheTransition) {
  Fade f;
  reef::RefPtr<reef::Node> cover = f.cover();  // kept alive past the transition
  ASSERT_TRUE(cover);
  f.advanceTo(1.6);
  // The reference keeps the cover alive, so a null parent shows that the transition removed it,
  // not just that both were destroyed.
  EXPECT_EQ(cover->getParent(), nullptr);
}

TEST(RoundFade, TouchesDuringTheFadeAreDropped) {
  Fade f;
  auto* to = dynamic_cast<FadeToLayer*>(f.incoming->getChildren().front());
  ASSERT_NE(to, nullptr);
  // The layer never enables touch by itself. Switching it on here means that the fade, not a
  // disabled layer, is what drops the taps.
  to->setTouchEnabled(true);
  f.h.tap(500, 400);
  f.advanceTo(1.0);
  // The first tap falls in the half before the swap. This one, at 1 s, comes when the incoming
  // scene is already visible and must be dropped as well.
  f.h.tap(500, 400);
  f.advanceTo(1.6);
  EXPECT_EQ(to->touches, 0);
  f.h.tap(500, 400);  // once the screen runs, touches arrive
  EXPECT_EQ(to->touches, 1);
}

TEST(RoundFade, WithoutTheCoverPictureStillSwapsAndFinishes) {
  const testutil::ScratchDir empty("tidelune-nocover");
  headless::Options o = testutil::noLaunch();
  // An empty directory as resource root, so the cover picture cannot be found.
  o.resources = empty.path();
  {
    Fade f(o);
    ASSERT_NE(f.fade, nullptr);
    EXPECT_EQ(f.cover(), nullptr);
    EXPECT_FALSE(f.h.eventsOf("asset_missing").empty());
    // The swap and the end keep their times without a cover, so they do not depend on the cover's
    // actions.
    f.advanceTo(0.75 + 1.0 / 60);
    EXPECT_TRUE(f.incoming->isVisible());
    EXPECT_FALSE(f.from->isVisible());
    f.advanceTo(1.5 + 2.0 / 60);
    EXPECT_EQ(f.h.runningScene(), f.incoming);
  }
}

TEST(RoundFade, NullSceneIsRefused) {
  headless::Harness h(testutil::noLaunch());
  reef::Director& director = reef::Director::instance();
  director.runWithScene(FadeFromLayer::scene());
  h.step();
  reef::Scene* before = h.runningScene();
  EXPECT_EQ(TransitionRoundFade::create(1.5f, nullptr), nullptr);
  // Must leave the running scene in place; a few frames are run afterwards in case a change was
  // only queued.
  replaceWithRoundFade(nullptr);
  h.advance(0.1);
  EXPECT_EQ(h.runningScene(), before);
}

TEST(RoundFade, OtherDurationsSplitInHalves) {
  headless::Harness h(testutil::noLaunch());
  reef::Director& director = reef::Director::instance();
  director.runWithScene(FadeFromLayer::scene());
  h.step();
  reef::Scene* in = FadeToLayer::scene();
  director.replaceScene(TransitionRoundFade::create(0.5f, in, reef::Color3B{10, 20, 30}));
  h.step();
  // Half of 0.5 s is 0.25 s; the extra frame makes sure that the frame doing the swap has run. The
  // second half is stepped in the same way up to the hand-over.
  h.advance(0.25 + 1.0 / 60);
  EXPECT_TRUE(in->isVisible());
  h.advance(0.25 + 1.0 / 60);
  EXPECT_EQ(h.runningScene(), in);
}

}  // namespace
