// Timers and per-frame updates: due times, repeat counts, replacement, pausing
// with the node's lifecycle, and the order of the frame's phases.
#include "core_fixture.h"

using namespace reef;
using coretest::CoreTest;
using coretest::frames;

namespace {
// Tests build the key anew for each call, so two keys with the same target and name have to mean
// the same timer.
TimerKey key(const void* target, const char* name) { return TimerKey{target, name}; }

/// Frame numbers (1-based since the scene ran) at which fn fired.
struct FireLog {
  std::vector<unsigned long> at;
  std::function<void(float)> fn() {
    // The callback holds `this`, so the FireLog must neither move nor die while its timer can
    // still run.
    return [this](float) { at.push_back(Director::instance().getTotalFrames()); };
  }
};
}  // namespace

// `repeat` counts the runs after the first, so a timer runs repeat + 1 times. `delay` is the wait
// before the first run; when it is 0 the first run waits one interval instead, and an interval of
// 0 means each frame.
struct TimerCase {
  const char* what;
  float interval;
  unsigned repeat;
  float delay;
  int runFrames;
  std::vector<unsigned long> expected;
};

TEST_F(CoreTest, TimersFireOnTheFrameTheirTimeIsReached) {
  // Frames are 1/60 s. First case: 0.8 s is frame 48, and the one repeat comes 0.6 s = 36 frames
  // later, at 84. Second case: 1 s is frame 60, then 180 frames for each 3 s; the next run would
  // be at 600, past the 480 frames that are run.
  const TimerCase cases[] = {
      {"every 0.6 s, 1 repeat, first after 0.8 s", 0.6f, 1, 0.8f, 200, {48, 84}},
      {"every 3 s, first after 1 s", 3, kRepeatForever, 1, 60 * 8, {60, 240, 420}},
      {"once after 0.5 s", 0, 0, 0.5f, 100, {30}},
      {"once with no delay: the next frame", 0, 0, 0, 10, {1}},
      {"every frame, 3 repeats", 0, 3, 0, 10, {1, 2, 3, 4}},
      {"every 0.25 s without delay", 0.25f, 2, 0, 100, {15, 30, 45}},
      {"large repeat count serves as for ever", 1, 10000, 1, 60 * 4, {60, 120, 180, 240}},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the frame count again, as the expected numbers count from 1 in each case. It also has
    // to come before any further frame, because the previous case's timer points to a log that no
    // longer exists.
    Director::instance().reset();
    Layer* layer = runLayerScene();
    FireLog log;
    layer->schedule(log.fn(), key(layer, "t"), c.interval, c.repeat, c.delay);
    frames(c.runFrames);
    EXPECT_EQ(log.at, c.expected);
  }
}

TEST_F(CoreTest, LongFrameRunsATimerAtMostOnce) {
  Layer* layer = runLayerScene();
  int runs = 0;
  layer->schedule([&](float) { ++runs; }, key(layer, "t"), 0.25f, 3, 0);
  const int expected[] = {1, 2, 3, 4, 4, 4};  // four runs in all, one per frame
  // One second holds four intervals of 0.25 s, yet a frame gives one run: the missed ones are not
  // made up within the same frame, where `runs` would jump to 4.
  for (int want : expected) {
    Director::instance().mainLoop(1.0f);
    EXPECT_EQ(runs, want);
  }
}

TEST_F(CoreTest, CallbackGetsTheTimeSinceItsLastRun) {
  Layer* layer = runLayerScene();
  std::vector<float> dts;
  layer->schedule([&](float dt) { dts.push_back(dt); }, key(layer, "t"), 0.5f, 2, 1);
  frames(150);
  // Asserted, since the lines below index the vector. Runs fall at frames 60, 90 and 120.
  ASSERT_EQ(dts.size(), 3u);
  // The first value is the whole delay, not the 1/60 s of the frame it ran in.
  EXPECT_NEAR(dts[0], 1.0, 1e-4);
  EXPECT_NEAR(dts[1], 0.5, 1e-4);
  EXPECT_NEAR(dts[2], 0.5, 1e-4);
}

TEST_F(CoreTest, SchedulingTheSameKeyAgainRestartsItsCounting) {
  Layer* layer = runLayerScene();
  FireLog log;
  layer->scheduleOnce(log.fn(), key(layer, "t"), 1.0f);
  frames(30);
  // Made after frame 30, so it comes due at 30 + 60 = 90. Had the first timer survived, the log
  // would also show 60.
  layer->scheduleOnce(log.fn(), key(layer, "t"), 1.0f);  // replaces the pending one
  frames(100);
  EXPECT_EQ(log.at, (std::vector<unsigned long>{90}));
  EXPECT_FALSE(layer->isScheduled(key(layer, "t")));
  // A one-shot timer leaves the scheduler after its run, and replacing a key does not leave a
  // second entry behind.
  EXPECT_EQ(Director::instance().getScheduler().timerCount(), 0u);
}

namespace {
class TimerLayer : public Layer {
 public:
  int a = 0, b = 0;
  void tickA(float) { ++a; }
  void tickB(float) { ++b; }
};
}  // namespace

TEST_F(CoreTest, MemberFunctionTimersAreKeyedByTheMethod) {
  auto* layer = new TimerLayer();
  // The class has no create() of its own, so the test does the steps by hand: construct, init,
  // then autorelease, which leaves the scene as owner once the layer is added.
  layer->init();
  layer->autorelease();
  Scene* scene = Scene::create();
  scene->addChild(layer);
  Director::instance().runWithScene(scene);
  layer->schedule(&TimerLayer::tickA, 0.1f);
  layer->scheduleOnce(&TimerLayer::tickB, 0.5f);
  EXPECT_TRUE(layer->isScheduled(&TimerLayer::tickA));
  frames(30);
  // 0.1 s is 6 frames, so tickA runs at 6, 12, 18, 24 and 30; tickB is due at 30 as well. Both
  // timers share a target, so the method alone tells them apart.
  EXPECT_EQ(layer->a, 5);
  EXPECT_EQ(layer->b, 1);
  layer->unschedule(&TimerLayer::tickA);
  EXPECT_FALSE(layer->isScheduled(&TimerLayer::tickA));
  frames(30);
  EXPECT_EQ(layer->a, 5);
}

TEST_F(CoreTest, UnschedulingFromInsideItsOwnCallbackIsSafe) {
  Layer* layer = runLayerScene();
  int runs = 0;
  const TimerKey k = key(layer, "self");
  layer->schedule(
      [&](float) {
        ++runs;
        // The callback removes the timer it is running from, so the scheduler must keep the
        // callable alive until it returns and must not count on the entry afterwards. Left alone,
        // the timer would run 10 times in the 60 frames.
        layer->unschedule(k);
      },
      k, 0.1f, kRepeatForever, 0);
  frames(60);
  EXPECT_EQ(runs, 1);
}

TEST_F(CoreTest, RescheduleFromInsideTheLastRunKeepsTheNewTimer) {
  Layer* layer = runLayerScene();
  FireLog log;
  const TimerKey k = key(layer, "chain");
  // A named std::function lets the callback schedule itself again; it is captured by reference and
  // so has to live until the frames have run.
  std::function<void(float)> fn = [&](float) {
    log.at.push_back(Director::instance().getTotalFrames());
    // The timer is on its final run when it takes the same key again. Dropping the finished timer
    // afterwards must not drop the new one, or the log would stop at 30. The chain ends once three
    // runs are logged.
    if (log.at.size() < 3) layer->scheduleOnce(fn, k, 0.5f);
  };
  layer->scheduleOnce(fn, k, 0.5f);
  frames(200);
  // Each new timer starts counting with the frame after the one it was made in.
  EXPECT_EQ(log.at, (std::vector<unsigned long>{30, 60, 90}));
}

TEST_F(CoreTest, TimerScheduledDuringAFrameStartsCountingNextFrame) {
  Layer* layer = runLayerScene();
  FireLog log;
  layer->scheduleOnce(
      [&](float) { layer->schedule(log.fn(), key(layer, "inner"), 0, 0, 0.1f); }, key(layer, "outer"), 0.5f);
  frames(60);
  // Outer runs at frame 30; the inner timer counts from frame 31 and reaches 0.1 s at 36.
  EXPECT_EQ(log.at, (std::vector<unsigned long>{36}));
}

TEST_F(CoreTest, TimersPauseOffStageAndDieWithCleanup) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  // Holds the node through both removals, when no parent owns it.
  RefPtr<Node> keep(node);
  FireLog log;
  node->schedule(log.fn(), key(node, "t"), 0.5f, kRepeatForever, 0);
  frames(30);
  EXPECT_EQ(log.at.size(), 1u);
  node->removeFromParentAndCleanup(false);  // exits: paused, kept
  // 120 frames would allow four more runs, so an unchanged count shows that the timer is paused
  // and does not gather time off stage.
  frames(120);
  EXPECT_EQ(log.at.size(), 1u);
  layer->addChild(node);  // enters again: resumes where it was
  frames(30);
  EXPECT_EQ(log.at.size(), 2u);
  node->removeFromParent();  // cleanup drops the timer
  EXPECT_FALSE(node->isScheduled(key(node, "t")));
  // Coming back on stage does not revive a timer dropped by cleanup.
  layer->addChild(node);
  frames(60);
  EXPECT_EQ(log.at.size(), 2u);
}

TEST_F(CoreTest, TimerOnANodeNotYetRunningWaitsForItsEntry) {
  Node* node = Node::create();
  RefPtr<Node> keep(node);
  FireLog log;
  node->scheduleOnce(log.fn(), key(node, "t"), 0.2f);
  Layer* layer = runLayerScene();
  frames(60);
  EXPECT_TRUE(log.at.empty());
  layer->addChild(node);
  frames(12);
  // The timer was made before the scene ran, but the 60 frames off stage do not count: 0.2 s is 12
  // frames from its entry, so it runs at 72.
  EXPECT_EQ(log.at, (std::vector<unsigned long>{72}));
}

TEST_F(CoreTest, DestroyingANodeDropsItsTimersAndActions) {
  Layer* layer = runLayerScene();
  Node* node = Node::create();
  layer->addChild(node);
  bool fired = false;
  node->scheduleOnce([&](float) { fired = true; }, key(node, "t"), 0.1f);
  node->runAction(MoveBy::create(1, Vec2(10, 0)));
  node->scheduleUpdate();
  Scheduler& s = Director::instance().getScheduler();
  // The per-frame update requested above is not counted as a timer.
  EXPECT_EQ(s.timerCount(), 1u);
  EXPECT_EQ(s.actionCount(), 1u);
  // The layer held the node, so `node` must not be used after this line.
  layer->removeChild(node);
  frames(30);
  EXPECT_FALSE(fired);
  EXPECT_EQ(s.timerCount(), 0u);
  EXPECT_EQ(s.actionCount(), 0u);
}

namespace {
/// Records every phase it takes part in.
class PhaseNode : public Node {
 public:
  PhaseNode(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void update(float) override { log_->push_back(name_); }

 private:
  // Points to the test's vector, which must outlive the node.
  std::vector<std::string>* log_;
  std::string name_;
};

/// A long action that records each of its steps.
class LogAction : public ActionInterval {
 public:
  // 100 s outlasts the few frames of the test, so the action is still stepping when the order is
  // checked.
  explicit LogAction(std::vector<std::string>* log) : log_(log) { initWithDuration(100); }
  // The copy writes to the same log as the original.
  LogAction* clone() const override { return new LogAction(log_); }
  void update(float) override { log_->push_back("action"); }

 private:
  std::vector<std::string>* log_;
};
}  // namespace

TEST_F(CoreTest, PhasesRunInOrderWithUpdatesByPriority) {
  std::vector<std::string> log;
  Layer* layer = runLayerScene();
  // The release() gives up the reference from `new`, leaving the layer as owner; the raw pointer
  // stays valid only while the node is its child.
  auto add = [&](const char* name, int priority) {
    auto* n = new PhaseNode(&log, name);
    layer->addChild(n);
    n->release();
    n->scheduleUpdate(priority);
    return n;
  };
  // Added in an order unlike the expected one, so that the result can come only from the
  // priorities.
  add("late", kLateUpdatePriority);
  add("update+5", 5);
  add("update-5", -5);
  add("update0", 0);
  layer->schedule([&](float) { log.push_back("timer"); }, key(layer, "t"), 0, kRepeatForever, 0);
  auto* action = new LogAction(&log);
  layer->runAction(action);
  action->release();
  frames(1);  // the updates were made before this frame: they all run in it
  // Only the second frame is compared, when the timer and the action are past their start.
  log.clear();
  frames(1);
  // Lower priorities go first, and timers and actions follow the ordinary updates; the late
  // priority runs after the actions and so sees where they moved things.
  EXPECT_EQ(log, (std::vector<std::string>{"update-5", "update0", "update+5", "timer", "action", "late"}));
}

TEST_F(CoreTest, UnscheduleUpdateStopsIt) {
  std::vector<std::string> log;
  Layer* layer = runLayerScene();
  auto* n = new PhaseNode(&log, "n");
  layer->addChild(n);
  n->release();
  n->scheduleUpdate();
  frames(3);
  EXPECT_EQ(log.size(), 3u);
  n->unscheduleUpdate();
  frames(3);
  EXPECT_EQ(log.size(), 3u);
  n->scheduleUpdate();
  // Drops the per-frame update as well as the timers; it was scheduled again just above so that
  // there is something to stop.
  n->unscheduleAllCallbacks();
  frames(3);
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(CoreTest, RemovingANodeFromInsideAnotherTimerIsSafe) {
  Layer* layer = runLayerScene();
  Node* victim = Node::create();
  layer->addChild(victim);
  int victimRuns = 0, killerRuns = 0;
  // The killer is scheduled first, so it runs before the victim in the same walk.
  layer->schedule(
      [&](float) {
        ++killerRuns;
        // The pointer is cleared at the first removal, because the node may be gone from then on
        // while the killer runs in four more frames.
        if (victim) {
          victim->removeFromParent();
          victim = nullptr;
        }
      },
      key(layer, "killer"), 0, kRepeatForever, 0);
  victim->schedule([&](float) { ++victimRuns; }, key(victim, "v"), 0, kRepeatForever, 0);
  frames(5);
  EXPECT_EQ(killerRuns, 5);
  // The victim was due in the same frame, later in the walk, so the walk has to notice that its
  // entry was removed before reaching it.
  EXPECT_EQ(victimRuns, 0);
}

namespace {
/// A screen that, while being set up off stage, starts a 1 s timer, a 1 s move
/// and a per-frame update, and records when each of them gets its time.
class SetUpLayer : public Layer {
 public:
  // Everything is started in the constructor, before the layer has a parent or is running, so none
  // of it may gain time until the scene is switched in.
  SetUpLayer() {
    init();
    schedule(
        [this](float) {
          timerFrame = Director::instance().getTotalFrames();
          timerTime = Director::instance().getTotalTime();
          // Keeps the sum of update times as it stands when the timer runs. Updates come before
          // timers within a frame, so the current frame is already included.
          updatedAtTimer = updated;
        },
        TimerKey{this, "handOver"}, 0, 0, 1.0f);
    // The sequence calls the function in the frame in which the move ends, which makes that frame
    // comparable with the timer's.
    runAction(Sequence::create(
        {MoveBy::create(1.0f, Vec2(100, 0)), CallFunc::create([this] { actionEndFrame = Director::instance().getTotalFrames(); })}));
    scheduleUpdate();
  }
  void update(float dt) override {
    updated += dt;
    // Two entries are enough to show the first frame and that no frame is skipped after it.
    if (updateFrames.size() < 2) updateFrames.push_back(Director::instance().getTotalFrames());
  }

  unsigned long timerFrame = 0, actionEndFrame = 0;
  // -1 stands for not yet run, a value that neither time can take.
  double timerTime = -1, updated = 0, updatedAtTimer = -1;
  std::vector<unsigned long> updateFrames;
};
}  // namespace

TEST_F(CoreTest, SceneSwitchedInCountsItsTimersAndUpdatesFromTheFrameAfterTheSwitch) {
  struct Case {
    const char* what;
    bool duringAFrame;  // set up from a timer of the old scene, or between frames
  } cases[] = {{"set up between frames", false}, {"set up inside the old scene's timer", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Director::instance().reset();
    Director& d = Director::instance();
    Layer* old = runLayerScene();
    frames(5);
    RefPtr<SetUpLayer> screen;
    auto setUp = [&] {
      auto* l = new SetUpLayer();
      // The RefPtr takes its own reference before the one from `new` is released; it also tells
      // the loop below that the set-up has happened.
      screen = RefPtr<SetUpLayer>(l);
      l->release();
      Scene* s = Scene::create();
      s->addChild(l);
      // The new scene does not run yet: the switch waits for the next frame.
      d.replaceScene(s);
    };
    if (c.duringAFrame) {
      // Scheduled after frame 5 and due 6 frames later, so the set-up happens inside frame 11; in
      // the other case it happens between frames 5 and 6.
      old->scheduleOnce([&](float) { setUp(); }, key(old, "load"), 0.1f);
      while (!screen) frames(1);
    } else {
      setUp();
    }
    const unsigned long setUpFrame = d.getTotalFrames();
    frames(1);  // the switch
    const unsigned long switchFrame = d.getTotalFrames();
    const double switchTime = d.getTotalTime();
    // Asserted, since the checks after it mean nothing if the new scene is not running.
    ASSERT_EQ(d.getRunningScene(), screen->getParent());
    EXPECT_EQ(switchFrame, setUpFrame + 1);
    EXPECT_TRUE(screen->updateFrames.empty()) << "no update in the frame it arrived in";
    frames(70);
    // The first frame that counts is the one after the switch, and 1 s takes 60. Set up between
    // frames, the switch is frame 6 and the move ends at 66. Counting the switch frame too would
    // give 65.
    EXPECT_EQ(screen->actionEndFrame, switchFrame + 60);
    EXPECT_EQ(screen->timerFrame, screen->actionEndFrame) << "the timer and the move end together";
    EXPECT_NEAR(screen->timerTime, switchTime + 1.0, 1e-4);
    EXPECT_FLOAT_EQ(screen->getPositionX(), 100);
    EXPECT_NEAR(screen->updatedAtTimer, 1.0, 1e-4) << "updates counted the same second";
    // Updates start with the frame after the switch, the same frame from which the timer and the
    // move count.
    EXPECT_EQ(screen->updateFrames, (std::vector<unsigned long>{switchFrame + 1, switchFrame + 2}));
  }
}
