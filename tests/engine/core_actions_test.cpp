// Actions: the timing contract, composites, eases, and the actions that touch
// sprites and progress bars.
#include <cmath>

#include "core_fixture.h"

using namespace reef;
using coretest::CoreTest;
using coretest::frames;

namespace {
// Expected logs hold absolute frame numbers, so the tables below rely on Director::reset()
// bringing this count back to zero between cases.
unsigned long frameNow() { return Director::instance().getTotalFrames(); }

/// CallFunc that records the frame it ran on under a name.
CallFunc* mark(std::vector<std::pair<std::string, unsigned long>>* log, const char* name) {
  // The frame is read when the callback runs, not when it is built. The lambda keeps the two raw
  // pointers, so the log must outlive the action, and callers pass string literals as names.
  return CallFunc::create([log, name] { log->emplace_back(name, frameNow()); });
}
using MarkLog = std::vector<std::pair<std::string, unsigned long>>;
}  // namespace

// An action's first step advances it by 0 s, and at 60 frames a second 0.5 s is 30 more. Started
// before frame 1, the marks fall on 1, 1 + 30 = 31 and 31 + 30 = 61. Started inside frame 30, the
// zero step still happens in that same frame, giving 30, 60 and 90. Marks c and d share a frame
// because instant actions use up no time.
TEST_F(CoreTest, SequenceFiresEachInstantActionOnTheFrameItsTimeIsReached) {
  struct Case {
    const char* what;
    bool fromTimer;  // run from a timer at frame 30, or before the first frame
    MarkLog expected;
  } cases[] = {
      {"run before the first frame", false, {{"a", 1}, {"b", 31}, {"c", 61}, {"d", 61}}},
      {"run from a timer during frame 30", true, {{"a", 30}, {"b", 60}, {"c", 90}, {"d", 90}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Director::instance().reset();
    Layer* layer = runLayerScene();
    Node* node = Node::create();
    layer->addChild(node);
    MarkLog log;
    // Captures the loop's locals by reference. That holds because the timer fires at 0.5 s, inside
    // this iteration's 120 frames.
    auto start = [&] {
      node->runAction(Sequence::create(
          {mark(&log, "a"), DelayTime::create(0.5f), mark(&log, "b"), DelayTime::create(0.5f), mark(&log, "c"),
           mark(&log, "d")}));
    };
    if (c.fromTimer)
      layer->scheduleOnce([&](float) { start(); }, TimerKey{layer, "go"}, 0.5f);
    else
      start();
    // Runs 30 frames or more past the last expected mark, so a mark fired twice would show up in
    // the log.
    frames(120);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
  }
}

TEST_F(CoreTest, IntervalActionIsDoneOnTheFrameItsDurationIsReachedWithTheExactEndValue) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  node->setPosition(10, 10);
  node->runAction(MoveTo::create(1, Vec2(110.3f, -7.7f)));
  frames(1);  // first step: 0 s
  EXPECT_EQ(node->getPosition(), Vec2(10, 10));
  // Frame 31 is 30 steps after the zero step, half of the 1 s move: 10 + 100.3 / 2 = 60.15.
  frames(30);
  EXPECT_NEAR(node->getPositionX(), 60.15f, 1e-3);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  // 59 of 60 steps are done, so the action must still be listed. This catches an implementation
  // that counts the zero step as elapsed time.
  frames(29);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  frames(1);  // 60 frames after the first step
  // Compared without tolerance: the last step has to land on the target itself, not on a start
  // plus delta that may be off by a rounding error.
  EXPECT_EQ(node->getPosition(), Vec2(110.3f, -7.7f));
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(CoreTest, SpawnRunsTogetherAndEndsWithTheLongest) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  MarkLog log;
  // Three children of different lengths (1 s, 0.5 s and 0.25 s) share one clock; the spawn stays a
  // single running action until the 1 s move ends.
  node->runAction(Spawn::create({MoveBy::create(1, Vec2(100, 0)), FadeOut::create(0.5f),
                                 Sequence::create({DelayTime::create(0.25f), mark(&log, "quarter")})}));
  frames(1);
  frames(15);
  EXPECT_EQ(log, (MarkLog{{"quarter", 16}}));
  // Frame 31, 0.5 s in: the fade has ended while the move is at half of 100, so the spawn must
  // still count as running.
  frames(15);
  EXPECT_EQ(node->getOpacity(), 0);
  EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  frames(30);
  EXPECT_EQ(node->getPositionX(), 100);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
  EXPECT_EQ(log.size(), 1u);
}

// Each 0.2 s cycle takes 12 frames after the zero step on frame 1, so three repeats mark frames
// 13, 25 and 37. The 200 frames leave far more room than the 61 that five repeats need, which
// would expose an extra run.
TEST_F(CoreTest, RepeatRunsItsInnerActionTheGivenNumberOfTimes) {
  for (unsigned times : {1u, 3u, 5u}) {
    SCOPED_TRACE(times);
    Director::instance().reset();
    Layer* layer = runLayerScene();
    Node* node = Node::create();
    layer->addChild(node);
    MarkLog log;
    node->runAction(Repeat::create(Sequence::create({DelayTime::create(0.2f), mark(&log, "x")}), times));
    // Each repeat must start from where the previous one ended, so the x position adds up to the
    // number of runs, for example 5 after five.
    node->runAction(Repeat::create(MoveBy::create(0.1f, Vec2(1, 0)), times));
    frames(200);
    ASSERT_EQ(log.size(), times);
    for (unsigned i = 0; i < times; ++i) EXPECT_EQ(log[i].second, 1 + 12 * (i + 1));
    EXPECT_EQ(node->getPositionX(), static_cast<float>(times));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
  }
}

// 100 steps of 0.1 s make 10 s, which holds 40 cycles of 0.25 s. If each cycle dropped its
// overshoot it would last three whole steps, 0.3 s, and only 33 would fit.
TEST_F(CoreTest, RepeatForeverCarriesTheOvershootSoCyclesDoNotDrift) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  int cycles = 0;
  node->runAction(RepeatForever::create(Sequence::create({DelayTime::create(0.25f), CallFunc::create([&] { ++cycles; })})));
  // Frames of 0.1 s do not divide the 0.25 s cycle.
  Director::instance().mainLoop(0.1f);  // the first step (0 s)
  // The zero step above is kept out of this count; with it included only 9.9 s would pass and the
  // 40th cycle would not finish.
  for (int i = 0; i < 100; ++i) Director::instance().mainLoop(0.1f);
  EXPECT_EQ(cycles, 40);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(CoreTest, RepeatForeverRestartsMovesFromTheirStart) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  // Equals the second target, so each cycle ends where the next begins.
  node->setRotation(-3);
  node->runAction(RepeatForever::create(Sequence::create({RotateTo::create(0.5f, -6), RotateTo::create(0.5f, -3)})));
  frames(1 + 30);
  EXPECT_NEAR(node->getRotation(), -6, 1e-4);
  frames(30);
  EXPECT_NEAR(node->getRotation(), -3, 1e-4);
  // 15 frames into the second cycle, half of its first turn: midway between -3 and -6. A turn that
  // kept an old start or delta would show another angle here.
  frames(15);
  EXPECT_NEAR(node->getRotation(), -4.5f, 1e-3);
}

// `mid` is the raw angle halfway through, not reduced to one turn, so it tells which way the node
// turned.
struct RotateCase {
  float from, to, mid;
};

// From 350 to 10 the short way is +20, so halfway reads 360 and the end is 370, equal to 10 up to
// a turn. From -170 to 170 it is -20, passing -180. From 720 to 0 the difference is two whole
// turns, so the node does not move at all.
TEST_F(CoreTest, RotateToTakesTheShortWay) {
  const RotateCase cases[] = {{0, 90, 45}, {350, 10, 360}, {10, 350, 0}, {-170, 170, -180}, {0, -90, -45}, {720, 0, 720}};
  for (const RotateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    Director::instance().reset();
    Layer* layer = runLayerScene();
    Node* node = Node::create();
    layer->addChild(node);
    node->setRotation(c.from);
    node->runAction(RotateTo::create(1, c.to));
    frames(31);
    EXPECT_NEAR(node->getRotation(), c.mid, 1e-3);
    frames(30);
    // The end angle is the target, up to whole turns.
    EXPECT_NEAR(std::remainder(node->getRotation() - c.to, 360.0f), 0, 1e-3);
  }
}

TEST_F(CoreTest, ScaleRotateFadePlaceShowHide) {
  Layer* layer = runLayerScene();
  Node* a = Node::create();
  layer->addChild(a);
  a->setScale(2);
  // The x scale changes sign on the way, from 2 through 0 to -0.9, so a mirrored target must be
  // reached like any other.
  a->runAction(ScaleTo::create(0.5f, -0.9f, 0.9f));
  Node* b = Node::create();
  layer->addChild(b);
  b->setScale(2, 3);
  // A single factor multiplies both axes from their own starts: 2 x 0.5 = 1 and 3 x 0.5 = 1.5.
  b->runAction(ScaleBy::create(0.5f, 0.5f));
  Node* c = Node::create();
  layer->addChild(c);
  c->setOpacity(0);
  c->runAction(Sequence::create({FadeIn::create(0.5f), FadeTo::create(0.5f, 100)}));
  Node* d = Node::create();
  layer->addChild(d);
  d->runAction(Sequence::create({Hide::create(), DelayTime::create(0.5f), Place::create(Vec2(7, 8)), Show::create(),
                                 RotateBy::create(0.5f, 30)}));
  frames(1);
  EXPECT_FALSE(d->isVisible());
  // At frame 31 the delay ends, and Place and Show both run in that frame; the rotation also
  // starts there, which is why it is complete 30 frames later.
  frames(30);
  EXPECT_EQ(a->getScaleX(), -0.9f);
  EXPECT_EQ(a->getScaleY(), 0.9f);
  EXPECT_EQ(b->getScaleX(), 1);
  EXPECT_EQ(b->getScaleY(), 1.5f);
  EXPECT_EQ(c->getOpacity(), 255);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->getPosition(), Vec2(7, 8));
  frames(30);
  EXPECT_EQ(c->getOpacity(), 100);
  EXPECT_FLOAT_EQ(d->getRotation(), 30);
}

TEST_F(CoreTest, JumpsFollowParabolasAndEndExactly) {
  Layer* layer = runLayerScene();
  Node* a = Node::create();
  layer->addChild(a);
  // Two arcs of height 50 in 1 s: each lasts 0.5 s and peaks halfway, at 0.25 s and 0.75 s, while
  // x moves evenly.
  a->runAction(JumpBy::create(1, Vec2(100, 0), 50, 2));
  Node* b = Node::create();
  layer->addChild(b);
  b->setPosition(10, 10);
  b->runAction(JumpTo::create(1, Vec2(30, -20), 40, 1));
  frames(1 + 15);  // a quarter: the top of the first of two arcs
  EXPECT_NEAR(a->getPositionX(), 25, 1e-3);
  EXPECT_NEAR(a->getPositionY(), 50, 1e-3);
  frames(15);  // half: a is down between its arcs; b is at the top of its one arc
  EXPECT_NEAR(a->getPositionY(), 0, 1e-3);
  // Start height 10, plus the full jump height 40, plus half of the fall from 10 to -20, which is
  // -15.
  EXPECT_NEAR(b->getPositionY(), 10 + 40 - 15, 1e-3);
  frames(30);
  EXPECT_EQ(a->getPosition(), Vec2(100, 0));
  EXPECT_EQ(b->getPosition(), Vec2(30, -20));
}

// The ends are compared exactly because an eased action can only land on its precise target if the
// curve gives exactly 1 there.
TEST(CoreEase, EveryCurveStartsAtZeroAndEndsAtOne) {
  using C = EaseAction::Curve;
  const C curves[] = {C::ElasticIn, C::ElasticOut, C::ElasticInOut, C::BackIn,  C::BackOut,  C::BackInOut,
                      C::BounceIn,  C::BounceOut,  C::BounceInOut,  C::SineIn,  C::SineOut,  C::SineInOut};
  for (C c : curves) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(EaseAction::apply(c, 0), 0.0f);
    EXPECT_EQ(EaseAction::apply(c, 1), 1.0f);
    // The extra argument is the oscillation period; it is passed for each curve to show that the
    // ends hold with it too.
    EXPECT_EQ(EaseAction::apply(c, 0, 0.45f), 0.0f);
    EXPECT_EQ(EaseAction::apply(c, 1, 0.45f), 1.0f);
    // Continuous near the ends.
    EXPECT_NEAR(EaseAction::apply(c, 0.0001f), 0, 0.01);
    // Guards against a curve that special-cases t = 0 and t = 1 but jumps just beside them.
    EXPECT_NEAR(EaseAction::apply(c, 0.9999f), 1, 0.01);
  }
}

TEST(CoreEase, CurveShapes) {
  using C = EaseAction::Curve;
  // Values worked out from the curve formulas. BackIn at 0.5 is 0.25 x (2.70158 x 0.5 - 1.70158) =
  // -0.0876975, and BackOut is its mirror, 1 minus that. BounceOut first touches 1 at t = 1 /
  // 2.75, as 7.5625 x t x t is 1 there. The elastic swing shrinks as 2 to the power -10t, so at
  // 0.3 it is 2^-3 = 0.125.
  struct Point {
    C curve;
    float t, value;
  } points[] = {
      {C::SineIn, 0.5f, 1 - std::cos(kPi / 4)},
      {C::SineOut, 0.5f, std::sin(kPi / 4)},
      {C::SineInOut, 0.5f, 0.5f},
      {C::BackIn, 0.5f, -0.0876975f},
      {C::BackOut, 0.5f, 1.0876975f},
      {C::BackInOut, 0.5f, 0.5f},
      {C::BounceOut, 1 / 2.75f, 1.0f},
      {C::BounceIn, 1 - 1 / 2.75f, 0.0f},
      {C::BounceInOut, 0.5f, 0.5f},
      {C::ElasticOut, 0.075f, 1.0f},                        // crosses 1 a quarter period in
      {C::ElasticOut, 0.15f, 1 + std::pow(2.0f, -1.5f)},   // the first overshoot, half a period in
      {C::ElasticIn, 0.85f, -std::pow(2.0f, -1.5f)},
      {C::ElasticOut, 0.3f, 1 - 0.125f},                    // and the first undershoot
      {C::ElasticInOut, 0.5f, 0.5f},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(static_cast<int>(p.curve));
    EXPECT_NEAR(EaseAction::apply(p.curve, p.t), p.value, 1e-4);
  }
  // The period stretches the oscillation: with 0.6 the first overshoot is at 0.3.
  EXPECT_NEAR(EaseAction::apply(C::ElasticOut, 0.3f, 0.6f), 1 + std::pow(2.0f, -3.0f), 1e-4);
}

TEST_F(CoreTest, EasedActionEndsOnItsExactTarget) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  node->setPosition(425, -100);
  node->runAction(EaseElasticOut(MoveTo::create(2, Vec2(425, 65))));
  Node* other = Node::create();
  layer->addChild(other);
  other->runAction(EaseBackOut(MoveTo::create(1, Vec2(50, 613))));
  // 30 of 120 steps for the elastic move. Going from -100 to 65, y above 0 means more than 60% of
  // the way is covered.
  frames(1 + 30);
  EXPECT_GT(node->getPositionY(), 0);  // elastic-out is mostly there after a quarter
  // 36 of 60 steps, t = 0.6, where back-out is about 1.099: near its peak and clear of the 1.05
  // asked for.
  frames(6);
  EXPECT_GT(other->getPositionY(), 613 * 1.05f);  // back-out overshoots the target on the way
  frames(84);
  EXPECT_EQ(node->getPosition(), Vec2(425, 65));
  EXPECT_EQ(other->getPosition(), Vec2(50, 613));
}

TEST_F(CoreTest, ActionsOnANodeOffStageWaitForItsEntry) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  // The node has no parent before addChild and again after the removal, so this reference keeps it
  // alive through the frames run then.
  RefPtr<Node> keep(node);
  node->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  frames(60);
  EXPECT_EQ(node->getPositionX(), 0);
  layer->addChild(node);
  // The 60 frames off stage must not count: after entry come one zero step and 15 real ones, 0.25
  // s of 0.5 s, so 5 of 10.
  frames(16);
  EXPECT_NEAR(node->getPositionX(), 5, 1e-3);
  // Passing false keeps the action attached instead of clearing it, so the node freezes at 5.
  node->removeFromParentAndCleanup(false);  // paused again
  frames(60);
  EXPECT_NEAR(node->getPositionX(), 5, 1e-3);
}

TEST_F(CoreTest, StoppingActionsByPointerTagAndAll) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  Action* a = node->runAction(MoveBy::create(1, Vec2(10, 0)));
  Action* b = node->runAction(RotateBy::create(1, 90));
  b->setTag(7);
  node->runAction(FadeOut::create(1));
  EXPECT_EQ(node->getActionByTag(7), b);
  EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
  node->stopAction(a);
  node->stopActionByTag(7);
  EXPECT_EQ(node->getActionByTag(7), nullptr);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  // The two stopped actions never took a step, so position and rotation are still 0, while the
  // fade is half done, near 127.
  frames(31);
  EXPECT_EQ(node->getPositionX(), 0);
  EXPECT_EQ(node->getRotation(), 0);
  EXPECT_LT(node->getOpacity(), 200);
  node->stopAllActions();
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(CoreTest, CallbackThatDestroysItsNodeEndsTheSequence) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  Weak<Node> weak(node);
  int after = 0;
  // The node dies while its own sequence is being stepped. The step must notice this and run
  // neither the next callback nor the move, which would touch a destroyed node.
  node->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { weak->removeFromParent(); }),
                                    CallFunc::create([&] { ++after; }), MoveBy::create(1, Vec2(1, 1))}));
  frames(30);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(after, 0);
  // Checks the scheduler itself, since the node can no longer be asked: no entry may remain for
  // it.
  EXPECT_EQ(Director::instance().getScheduler().actionCount(), 0u);
}

TEST_F(CoreTest, CallbackThatStopsAllActionsOfItsNode) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  int after = 0;
  // The callback removes the sequence it is running in, and the repeating action too, during the
  // first step. The rest of the sequence must be dropped, although the node lives on.
  node->runAction(Sequence::create({CallFunc::create([&] { node->stopAllActions(); }), CallFunc::create([&] { ++after; })}));
  node->runAction(RepeatForever::create(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++after; })})));
  frames(30);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(CoreTest, CloneRunsIndependentlyAndReverseUndoes) {
  Layer* layer = runLayerScene();
  Node* a = Node::create();
  Node* b = Node::create();
  layer->addChild(a);
  layer->addChild(b);
  auto* move = MoveBy::create(0.5f, Vec2(20, 10));
  a->runAction(Sequence::create({move, move->reverse()}));
  // Cloned from an action already handed to a running sequence, so the copy needs its own target
  // and elapsed time. After 0.5 s both nodes are at (20, 10); then only `a` goes back.
  b->runAction(move->clone());
  frames(31);
  EXPECT_EQ(a->getPosition(), Vec2(20, 10));
  EXPECT_EQ(b->getPosition(), Vec2(20, 10));
  frames(30);
  EXPECT_EQ(a->getPosition(), Vec2(0, 0));
  EXPECT_EQ(b->getPosition(), Vec2(20, 10));
}

TEST_F(CoreTest, AnimateSwapsTheSpritePictureFrameByFrame) {
  writePng("f0.png", 4, 4);
  writePng("f1.png", 8, 8);
  writePng("f2.png", 16, 6);
  Layer* layer = runLayerScene();
  Sprite* s = Sprite::create("f0.png");
  ASSERT_NE(s, nullptr);
  layer->addChild(s);
  s->setPosition(100, 100);
  s->setScale(2);
  // Each picture holds for 0.1 s, 6 frames: f1 from frame 1, the missing one's slot from frame 7,
  // f2 from frame 13. A missing picture keeps its time slot, so later ones are not early.
  s->runAction(Animate::create({"f1.png", "missing.png", "f2.png"}, 0.1f));
  frames(1);
  EXPECT_EQ(s->getTextureFile(), "f1.png");
  EXPECT_EQ(s->getContentSize(), Size(8, 8));
  frames(6);  // the missing frame is skipped: the picture stays
  EXPECT_EQ(s->getTextureFile(), "f1.png");
  frames(6);
  EXPECT_EQ(s->getTextureFile(), "f2.png");
  EXPECT_EQ(s->getContentSize(), Size(16, 6));
  EXPECT_EQ(s->getPosition(), Vec2(100, 100));
  EXPECT_EQ(s->getScale(), 2);
  frames(30);
  EXPECT_EQ(s->getTextureFile(), "f2.png");
  EXPECT_EQ(coretest::events("asset_missing").size(), 1u);

  // The sprite shows f2 when this starts, so f2 must return after 2 x 6 frames, not the list's
  // last picture, f0.
  s->runAction(Animate::create({"f1.png", "f0.png"}, 0.1f, true));  // restores its first picture
  frames(1);
  EXPECT_EQ(s->getTextureFile(), "f1.png");
  frames(12);
  EXPECT_EQ(s->getTextureFile(), "f2.png");
}

TEST_F(CoreTest, ProgressActionsDriveTheBar) {
  writePng("bar.png", 100, 10);
  Layer* layer = runLayerScene();
  ProgressTimer* bar = ProgressTimer::create(Sprite::create("bar.png"));
  ASSERT_NE(bar, nullptr);
  layer->addChild(bar);
  // ProgressTo takes its start from the bar when its turn comes: from 100 to 40 in 0.5 s, so 70
  // halfway.
  bar->runAction(Sequence::create({ProgressFromTo::create(1, 0, 100), ProgressTo::create(0.5f, 40)}));
  frames(1 + 30);
  EXPECT_NEAR(bar->getPercentage(), 50, 1e-3);
  frames(30);
  EXPECT_EQ(bar->getPercentage(), 100);
  frames(15);
  EXPECT_NEAR(bar->getPercentage(), 70, 1e-3);
  frames(15);
  EXPECT_EQ(bar->getPercentage(), 40);
}

TEST_F(CoreTest, StoppedCallbacksLeaveTheMotionRunning) {
  Layer* layer = runLayerScene();
  Node* child = Node::create();
  layer->addChild(child);
  MarkLog log;
  // Every 0.5 s: a move with a callback at its end, on the child; a timer on the layer.
  child->runAction(RepeatForever::create(
      EaseSineOut(Sequence::create({Spawn::create({MoveBy::create(0.5f, Vec2(10, 0)), DelayTime::create(0.5f)}),
                                    mark(&log, "cb")}))));
  // The first delay is 0.5 s too, so the timer fires on frames 30 and 60, while the child's
  // callback, after its zero step, falls on 31 and 61. Hence 61 frames for two of each.
  layer->schedule([&](float) { log.emplace_back("timer", frameNow()); }, TimerKey{layer, "tick"}, 0.5f,
                  kRepeatForever, 0.5f);
  frames(61);
  ASSERT_EQ(log.size(), 4u);  // two of each by 1 s
  // Called on the layer, yet it must also silence the callback inside the child's eased, repeating
  // sequence without removing that action.
  layer->stopCallbacks();
  const float x = child->getPosition().x;
  // 60 frames are two whole cycles, so the child gains 2 x 10 whatever the ease or the point in
  // the cycle.
  frames(60);
  EXPECT_EQ(log.size(), 4u) << "a callback or timer ran after the stop";
  EXPECT_NEAR(child->getPosition().x, x + 20, 0.5f) << "the motion stopped too";
  EXPECT_EQ(child->getNumberOfRunningActions(), 1u);
}
