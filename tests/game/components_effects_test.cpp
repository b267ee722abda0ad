// Hint ring, celebration bursts and jelly wobbles, hosted by a bare test layer
// and driven with simulated time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "components/HintAnimation.h"
#include "components/MyEffect.h"
#include "components/ParticleSetup.h"
#include "engine/reef.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

using namespace reef;

namespace {

// A running scene with one empty layer for the component under test.
struct Stage {
  // Initialised before the constructor body runs, so the harness is up when the body creates the
  // scene and starts the director.
  headless::Harness h{testutil::noLaunch()};
  Layer* layer = nullptr;

  Stage() {
    Scene* scene = Scene::create();
    layer = Layer::create();
    scene->addChild(layer);
    Director::instance().runWithScene(scene);
    h.step();
  }
};

std::vector<Event> particlesFrom(const headless::Harness& h, const std::string& file) {
  std::vector<Event> out;
  for (const Event& e : h.eventsOf("particles"))
    if (e.str("file") == file) out.push_back(e);
  return out;
}

// The cast to int lets the result be compared with plain literals without signed and unsigned
// mixing.
int countOf(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<int>(testutil::count(names, name));
}

}  // namespace

// --- hint ring --------------------------------------------------------------

TEST(HintRing, RestsInvisibleFarOutside) {
  Stage s;
  HintAnimation* hint = HintAnimation::create();
  ASSERT_NE(hint, nullptr);
  s.layer->addChild(hint, 50);
  ASSERT_NE(hint->hintRing, nullptr);
  EXPECT_TRUE(hint->isTouchEnabled());
  EXPECT_FLOAT_EQ(hint->hintRing->getScale(), 0.8f);
  EXPECT_EQ(hint->hintRing->getOpacity(), 0);
  EXPECT_EQ(hint->hintRing->getPosition(), Vec2(1000000, 1000000));
}

TEST(HintRing, ShowsAtPointNextFrameAndPulsesWithPeriod1_02s) {
  Stage s;
  HintAnimation* hint = HintAnimation::create();
  s.layer->addChild(hint);
  // Taken before the call, so the sample times below count from the request and include the two
  // steps that come before sampling.
  const double called = s.h.now();
  hint->RoundHint(Vec2(400, 300), 0);
  s.h.step();  // the frame of the call
  s.h.step();  // the next frame
  Sprite* ring = hint->hintRing;
  EXPECT_EQ(ring->getPosition(), Vec2(400, 300));
  EXPECT_EQ(ring->getOpacity(), 255);
  EXPECT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->getLocalZOrder(), 100000);

  // Sample the scale over two periods: the smallest values sit half a period
  // after the largest, and both repeat every 1.02 s.
  std::vector<float> scales;
  std::vector<double> times;
  for (int i = 0; i < 140; ++i) {
    s.h.step();
    scales.push_back(ring->getScale());
    times.push_back(s.h.now() - called);
  }
  // Picks the sample nearest in time, because frames rarely land exactly on the wanted moment.
  auto scaleAt = [&](double t) {
    size_t best = 0;
    for (size_t i = 0; i < times.size(); ++i)
      if (std::abs(times[i] - t) < std::abs(times[best] - t)) best = i;
    return scales[best];
  };
  // The scale falls from 0.8 to 0.3 in 0.51 s and rises again in another 0.51 s. At 0.25 s that
  // gives 0.8 - 0.5 * 0.25 / 0.51, about 0.55, and 1.27 s is the same point one period later. The
  // scale changes by roughly 1 per second, so the 0.03 tolerance allows about 0.03 s of sampling
  // error.
  const struct {
    double t;
    float scale;
  } expected[] = {{0.25, 0.55f}, {0.5, 0.3f}, {1.01, 0.8f}, {1.27, 0.55f}, {1.52, 0.3f}, {2.03, 0.8f}};
  for (const auto& e : expected) EXPECT_NEAR(scaleAt(e.t), e.scale, 0.03f) << "at " << e.t << " s";
  // Checks every sample, so an overshoot between the probed times is caught too. The 1e-4 only
  // absorbs float rounding.
  for (float v : scales) {
    EXPECT_GE(v, 0.3f - 1e-4f);
    EXPECT_LE(v, 0.8f + 1e-4f);
  }
}

TEST(HintRing, StaysTransparentUntilTheDelayHasPassed) {
  Stage s;
  HintAnimation* hint = HintAnimation::create();
  s.layer->addChild(hint);
  hint->RoundHint(Vec2(200, 200), 1.0f);
  s.h.advance(0.9);
  EXPECT_EQ(hint->hintRing->getOpacity(), 0);
  EXPECT_EQ(hint->hintRing->getPosition(), Vec2(200, 200));
  // The sampling time matters here: at 0.9 s the pulse is on its way back up, near 0.68, whereas
  // at a full period of 1.02 s it would be 0.8 again.
  EXPECT_NE(hint->hintRing->getScale(), 0.8f) << "the pulse runs unseen during the delay";
  s.h.advance(0.2);
  EXPECT_EQ(hint->hintRing->getOpacity(), 255);
}

TEST(HintRing, HiddenDuringTheDelayNeverAppears) {
  Stage s;
  HintAnimation* hint = HintAnimation::create();
  s.layer->addChild(hint);
  hint->RoundHint(Vec2(200, 200), 1.0f);
  s.h.advance(0.5);
  hint->HideRoundHint();
  // Half a second of the delay was left when the ring was hidden. These frames run past that
  // point, so a reveal that was still pending would show up.
  for (int i = 0; i < 120; ++i) {
    s.h.step();
    ASSERT_EQ(hint->hintRing->getOpacity(), 0) << "frame " << i;
  }
  // Hiding parks the ring at a different spot from the (1000000, 1000000) where a new one rests,
  // so the two checks cannot share a constant.
  EXPECT_EQ(hint->hintRing->getPosition(), Vec2(10000, 100000));
  EXPECT_EQ(hint->hintRing->getNumberOfRunningActions(), 0u);
}

TEST(HintRing, SecondCallMovesTheOneRing) {
  Stage s;
  HintAnimation* hint = HintAnimation::create();
  s.layer->addChild(hint);
  const size_t children = hint->getChildrenCount();
  hint->RoundHint(Vec2(100, 100), 0);
  s.h.advance(0.3);
  hint->RoundHint(Vec2(700, 500), 0);
  // A single step keeps a restarted pulse close to 0.8. One carried on from the first call would
  // be near 0.5 after 0.3 s.
  s.h.step();
  EXPECT_EQ(hint->getChildrenCount(), children);
  EXPECT_EQ(hint->hintRing->getPosition(), Vec2(700, 500));
  // Restarted: the pulse starts again from 0.8 and shrinks.
  EXPECT_GT(hint->hintRing->getScale(), 0.75f);
  // A higher count would mean that the first call's actions were still running beside the new
  // ones.
  EXPECT_EQ(hint->hintRing->getNumberOfRunningActions(), 2u);
}

// --- celebration particles ---------------------------------------------------

TEST(Particles, SmallBurstWithChimeAtThePointNextFrame) {
  Stage s;
  ParticleSetup* p = ParticleSetup::create();
  ASSERT_NE(p, nullptr);
  s.layer->addChild(p, 1000);
  EXPECT_TRUE(p->isTouchEnabled());
  // Marks the time before the request, so soundsPlayed counts only what the request causes.
  const double t0 = s.h.now();
  p->ResetParticle(false, Vec2(350, 279), 0);
  s.h.step();
  EXPECT_EQ(countOf(s.h.soundsPlayed(t0), "particleSound.mp3"), 1);
  ASSERT_EQ(p->getChildrenCount(), 1u);
  auto* burst = dynamic_cast<ParticleSystem*>(p->getChildren().front());
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->getFile(), "eventPartical1.plist");
  EXPECT_EQ(burst->getPosition(), Vec2(350, 279));
  EXPECT_EQ(burst->getLocalZOrder(), 10000);
  const auto started = particlesFrom(s.h, "eventPartical1.plist");
  // This has to be fatal, since back() on an empty vector is undefined.
  ASSERT_FALSE(started.empty());
  EXPECT_DOUBLE_EQ(started.back().num("x"), 350);
  EXPECT_DOUBLE_EQ(started.back().num("y"), 279);
}

TEST(Particles, FinalBurstIgnoresThePointAndWaitsForTheDelay) {
  Stage s;
  ParticleSetup* p = ParticleSetup::create();
  s.layer->addChild(p, 1000);
  const double t0 = s.h.now();
  // The point is far from the expected (512, 384), so a burst that used it would be noticed.
  p->ResetParticle(true, Vec2(10, 10), 2.0f);
  // The two advances bracket the 2 s delay: nothing may exist at 1.9 s, and both burst and sound
  // must be there at 2.05 s.
  s.h.advance(1.9);
  EXPECT_EQ(p->getChildrenCount(), 0u);
  EXPECT_EQ(countOf(s.h.soundsPlayed(t0), "Ending sparkle.mp3"), 0);
  s.h.advance(0.15);
  EXPECT_EQ(countOf(s.h.soundsPlayed(t0), "Ending sparkle.mp3"), 1);
  EXPECT_EQ(countOf(s.h.soundsPlayed(t0), "particleSound.mp3"), 0);
  ASSERT_EQ(p->getChildrenCount(), 1u);
  auto* burst = dynamic_cast<ParticleSystem*>(p->getChildren().front());
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->getFile(), "PhaseCompleteParticle.plist");
  EXPECT_EQ(burst->getPosition(), Vec2(512, 384));
  EXPECT_EQ(burst->getLocalZOrder(), 9990);
}

TEST(Particles, SecondRequestBeforeTheBurstReplacesTheFirst) {
  Stage s;
  ParticleSetup* p = ParticleSetup::create();
  s.layer->addChild(p);
  const double t0 = s.h.now();
  p->ResetParticle(true, Vec2(0, 0), 0.5f);
  s.h.advance(0.2);
  // Made at 0.2 s with a delay of 1 s, so this burst is due at 1.2 s, while the replaced one was
  // due at 0.5 s. The checks fall at 1.1 s and 1.3 s, on either side of the new time.
  p->ResetParticle(false, Vec2(600, 200), 1.0f);
  s.h.advance(0.9);
  EXPECT_EQ(p->getChildrenCount(), 0u) << "the first request's 0.5 s must not fire";
  s.h.advance(0.2);
  ASSERT_EQ(p->getChildrenCount(), 1u);
  EXPECT_EQ(p->getChildren().front()->getPosition(), Vec2(600, 200));
  EXPECT_EQ(countOf(s.h.soundsPlayed(t0), "particleSound.mp3"), 1);
  EXPECT_EQ(countOf(s.h.soundsPlayed(t0), "Ending sparkle.mp3"), 0);
  // Waits long enough for a repeating timer to add a second burst. The count of one also shows
  // that the emitter stays a child.
  s.h.advance(3);
  EXPECT_EQ(p->getChildrenCount(), 1u);
}

TEST(Particles, TenBurstsLeaveTenEmittersAndNothingElse) {
  Stage s;
  ParticleSetup* p = ParticleSetup::create();
  s.layer->addChild(p);
  const double t0 = s.h.now();
  for (int i = 0; i < 10; ++i) {
    p->ResetParticle(false, Vec2(100.0f + 50 * i, 300), 0);
    // Each burst needs time to start before the next request, because a new request replaces one
    // that is still waiting.
    s.h.advance(0.25);
  }
  s.h.advance(6);
  EXPECT_EQ(countOf(s.h.soundsPlayed(t0), "particleSound.mp3"), 10);
  ASSERT_EQ(p->getChildrenCount(), 10u);
  // The emitters are expected in request order, each at its own point, so a later request must not
  // move an earlier burst.
  for (int i = 0; i < 10; ++i) {
    auto* burst = dynamic_cast<ParticleSystem*>(p->getChildren()[i]);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->getPosition(), Vec2(100.0f + 50 * i, 300));
  }
  // The timer must not stay scheduled once the last burst has started.
  EXPECT_FALSE(p->isScheduled(&ParticleSetup::ResetTimer));
}

// --- jelly effects ------------------------------------------------------------

struct JellyCase {
  const char* name;
  // A plain function pointer, which works because the effects are static members of MyEffect.
  void (*effect)(Node*, float, float);
  double duration;  // with (0.5, 0.5)
};
void PrintTo(const JellyCase& c, std::ostream* os) { *os << c.name; }

class Jelly : public ::testing::TestWithParam<JellyCase> {};

TEST_P(Jelly, RunsForItsDurationAndEndsAtScaleOne) {
  const JellyCase c = GetParam();
  Stage s;
  Sprite* sprite = Sprite::create("MainScreen_play-button.png");
  ASSERT_NE(sprite, nullptr);
  sprite->setPosition(Vec2(300, 300));
  // Starts away from 1.0, so the final scale checks can only pass if the effect itself brings the
  // sprite there.
  sprite->setScale(1.1f);
  s.layer->addChild(sprite);
  c.effect(sprite, 0.5f, 0.5f);
  // The whole effect runs as one action on the sprite, so the count falling to zero marks its end.
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
  // Checks 0.05 s before and 0.05 s after the stated duration. For the 3 s bounce that means 2.95
  // s and 3.05 s.
  s.h.advance(c.duration - 0.05);
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u) << "finished early";
  s.h.advance(0.1);
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u) << "still running";
  EXPECT_FLOAT_EQ(sprite->getScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(sprite->getScaleY(), 1.0f);
  EXPECT_NEAR(sprite->getPositionX(), 300, 1e-3);
  EXPECT_NEAR(sprite->getPositionY(), 300, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Effects, Jelly,
                         ::testing::Values(JellyCase{"Bouncing", &MyEffect::BouncingJelly, 3.0},
                                           JellyCase{"Smart", &MyEffect::SmartJelly, 1.0},
                                           JellyCase{"Simple", &MyEffect::SimpleJelly, 2.5},
                                           JellyCase{"Shaking", &MyEffect::ShakingJelly, 2.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JellyShape, KeyScalesAlongTheWay) {
  // (time, expected scale x, y) for each effect at the end of a step.
  struct Probe {
    void (*effect)(Node*, float, float);
    double t;
    float sx, sy;
  };
  // In the first row the sprite still has its starting scale of 1.1, as the 0.5 s wait is not over
  // at 0.45 s. The other effects begin at once: SimpleJelly has already reached 1.2 by 1.0 at 0.5
  // s.
  const Probe probes[] = {
      {&MyEffect::BouncingJelly, 0.45, 1.1f, 1.1f},   // still waiting b
      {&MyEffect::BouncingJelly, 1.0, 1.2f, 0.9f},
      {&MyEffect::BouncingJelly, 1.5, 0.85f, 1.0f},
      {&MyEffect::SmartJelly, 0.5, 1.0f, 0.4f},
      {&MyEffect::SimpleJelly, 0.5, 1.2f, 1.0f},
      {&MyEffect::SimpleJelly, 1.0, 1.0f, 1.2f},
      {&MyEffect::ShakingJelly, 0.5, 1.2f, 1.2f},
      {&MyEffect::ShakingJelly, 1.5, 1.2f, 1.0f},
  };
  for (const Probe& p : probes) {
    // A new stage for each probe starts the sprite and its actions afresh, so no effect runs on
    // top of an earlier one.
    Stage s;
    Sprite* sprite = Sprite::create("MainScreen_play-button.png");
    ASSERT_NE(sprite, nullptr);
    sprite->setScale(1.1f);
    s.layer->addChild(sprite);
    p.effect(sprite, 0.5f, 0.5f);
    s.h.advance(p.t);
    // The tolerance leaves room for a frame landing slightly before or after the end of a step,
    // while the scale is still changing.
    EXPECT_NEAR(sprite->getScaleX(), p.sx, 0.04f) << "t=" << p.t;
    EXPECT_NEAR(sprite->getScaleY(), p.sy, 0.04f) << "t=" << p.t;
  }
}

TEST(JellyShape, BouncingJellyJumpsInPlace) {
  Stage s;
  Sprite* sprite = Sprite::create("MainScreen_play-button.png");
  sprite->setPosition(Vec2(300, 300));
  s.layer->addChild(sprite);
  MyEffect::BouncingJelly(sprite, 0.5f, 0.5f);
  float highest = 0;
  for (int i = 0; i < 180; ++i) {
    s.h.step();
    // Keeps the greatest height above the starting y of 300. Frames may miss the exact top of the
    // jump, hence the tolerance of 1 around 25 below.
    highest = std::max(highest, sprite->getPositionY() - 300);
    EXPECT_NEAR(sprite->getPositionX(), 300, 1e-3);
  }
  EXPECT_NEAR(highest, 25, 1.0f);
}

TEST(JellyShape, OtherActionsKeepRunning) {
  Stage s;
  Sprite* sprite = Sprite::create("MainScreen_play-button.png");
  s.layer->addChild(sprite);
  sprite->runAction(RotateTo::create(2.0f, 90));
  MyEffect::SimpleJelly(sprite, 0.5f, 0.5f);
  // The rotation and the jelly are counted separately. An effect that stopped all actions first
  // would leave just one.
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 2u);
  // Just past the 2 s rotation but before the jelly's 2.5 s end, so the turn has to complete while
  // the effect is still running.
  s.h.advance(2.05);
  EXPECT_NEAR(sprite->getRotation(), 90, 1e-3);
}
