// The director: canvas conversion, the frame loop, scene switching with and
// without a transition, and input dispatch to menus and layers.
#include "core_fixture.h"

using namespace reef;
using coretest::CoreTest;
using coretest::frames;

namespace {
using Log = std::vector<std::string>;

/// A layer that records its lifecycle, touches and back key.
class ProbeLayer : public Layer {
 public:
  // The log is borrowed, not owned, and the destructor still writes to it, so it must outlive the
  // probe.
  ProbeLayer(Log* log, std::string name) : log_(log), name_(std::move(name)) { init(); }
  // Each lifecycle override logs before it calls the base class, so the entry comes ahead of
  // anything the base call sets off.
  void onEnter() override {
    log_->push_back(name_ + ".enter");
    Layer::onEnter();
  }
  void onEnterTransitionDidFinish() override {
    log_->push_back(name_ + ".didFinish");
    Layer::onEnterTransitionDidFinish();
  }
  void onExitTransitionDidStart() override {
    log_->push_back(name_ + ".willExit");
    Layer::onExitTransitionDidStart();
  }
  void onExit() override {
    log_->push_back(name_ + ".exit");
    Layer::onExit();
  }
  void cleanup() override {
    log_->push_back(name_ + ".cleanup");
    Layer::cleanup();
  }
  ~ProbeLayer() override { log_->push_back(name_ + ".destroyed"); }
  void onTouchesBegan(const TouchSet& t) override { record("began", t); }
  void onTouchesMoved(const TouchSet& t) override { record("moved", t); }
  void onTouchesEnded(const TouchSet& t) override { record("ended", t); }
  void onKeyBack() override { log_->push_back(name_ + ".back"); }

  // One entry per touch callback, in callback order, holding only the location of the first touch
  // in the set.
  std::vector<Vec2> locations;

 private:
  // Ids are joined without a separator, so touches 1 and 2 in one call give "began:12". The set
  // must not be empty, because front() is read.
  void record(const char* what, const TouchSet& t) {
    std::string ids;
    for (Touch* touch : t) ids += std::to_string(touch->getId());
    log_->push_back(name_ + "." + what + ":" + ids);
    locations.push_back(t.front()->getLocation());
  }
  Log* log_;
  std::string name_;
};

// The release gives up the reference that came with new, leaving the layer to the scene. When the
// scene dies the layer dies with it, which is how the tests see a scene's destruction. The pointer
// handed back through out is borrowed and holds nothing alive.
Scene* sceneWithProbe(Log* log, const std::string& name, ProbeLayer** out = nullptr) {
  Scene* s = Scene::create();
  auto* layer = new ProbeLayer(log, name);
  s->addChild(layer);
  layer->release();
  if (out) *out = layer;
  return s;
}

// Drops entries that contain needle anywhere, not just at the start, so it can filter by event
// ("destroyed") as well as by probe ("A.").
Log without(const Log& log, const std::string& needle) {
  Log out;
  for (const auto& l : log)
    if (l.find(needle) == std::string::npos) out.push_back(l);
  return out;
}

/// A transition that finishes after its duration, like the game's round fade.
class TimedTransition : public TransitionScene {
 public:
  // A failed init deletes the object directly, since it has not been handed to autorelease yet.
  // Callers then get null.
  static TimedTransition* create(float d, Scene* in) {
    auto* t = new TimedTransition();
    if (!t->initWithDuration(d, in)) {
      delete t;
      return nullptr;
    }
    t->autorelease();
    return t;
  }
  // The incoming scene is hidden for the first half, the two scenes trade visibility at the
  // midpoint, and finish() asks for the switch at the end. With a duration of 1.5 that means 0.75
  // s and 1.5 s.
  void onEnter() override {
    TransitionScene::onEnter();
    in_->setVisible(false);
    runAction(Sequence::create({DelayTime::create(duration_ / 2), CallFunc::create([this] { hideOutShowIn(); }),
                                DelayTime::create(duration_ / 2), CallFunc::create([this] { finish(); })}));
  }
};

// A list holding a single touch, with its position in view coordinates, where y grows downwards.
std::vector<std::pair<int, Vec2>> at(int id, float x, float y) { return {{id, Vec2(x, y)}}; }

// The probes write into `log` until they die, so the director is torn down
// before the log.
class DirectorTest : public CoreTest {
 protected:
  void TearDown() override {
    Director::instance().reset();
    CoreTest::TearDown();
  }
  Log log;
};
}  // namespace

// Each axis scales on its own and y is flipped. For a 1920x1080 frame, view (480, 810) gives x =
// 480 * 1024 / 1920 = 256 and y = 768 - 810 * 768 / 1080 = 192.
TEST_F(CoreTest, ConvertToGLStretchesTheDesignCanvasOverTheFrame) {
  Director& d = Director::instance();
  struct Case {
    Size frame;
    Vec2 view, gl;
  } cases[] = {
      {{1024, 768}, {0, 0}, {0, 768}},
      {{1024, 768}, {1024, 768}, {1024, 0}},
      {{2048, 1536}, {1024, 768}, {512, 384}},
      {{1920, 1080}, {960, 0}, {512, 768}},
      {{1920, 1080}, {480, 810}, {256, 192}},
  };
  for (const auto& c : cases) {
    d.setFrameSize(c.frame);
    Vec2 gl = d.convertToGL(c.view);
    EXPECT_NEAR(gl.x, c.gl.x, 1e-3);
    EXPECT_NEAR(gl.y, c.gl.y, 1e-3);
    // The way back has a looser tolerance, since a larger frame magnifies the rounding error of
    // the first conversion.
    Vec2 back = d.convertToUI(gl);
    EXPECT_NEAR(back.x, c.view.x, 1e-2);
    EXPECT_NEAR(back.y, c.view.y, 1e-2);
  }
  // The director is shared, so the last case's frame is replaced by one of the canvas's own size,
  // where view and canvas units are equal.
  d.setFrameSize(Size(1024, 768));
  EXPECT_EQ(d.getWinSize(), Size(1024, 768));
}

TEST_F(DirectorTest, PlainReplaceSwitchesAtTheStartOfTheNextFrame) {
  Director& d = Director::instance();
  d.runWithScene(sceneWithProbe(&log, "A"));
  // The first scene enters inside runWithScene itself; no frame has run yet.
  EXPECT_EQ(log, (Log{"A.enter", "A.didFinish"}));
  frames(2);
  log.clear();
  Scene* b = sceneWithProbe(&log, "B");
  d.replaceScene(b);
  // replaceScene only records the next scene. Neither scene hears of it until a frame starts.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(d.getNextScene(), b);
  frames(1);
  EXPECT_EQ(d.getRunningScene(), b);
  // With no transition the old scene is exited and cleaned up completely before the new one
  // enters. The destructor entry is checked separately below: it must come last, after
  // B.didFinish.
  EXPECT_EQ(without(log, "destroyed"), (Log{"A.willExit", "A.exit", "A.cleanup", "B.enter", "B.didFinish"}));
  EXPECT_EQ(log.back(), "A.destroyed");
  auto scenes = coretest::events("scene");
  ASSERT_EQ(scenes.size(), 2u);
  // The default name comes from the type of the scene's child, here the probe. A scene without
  // children is reported under its own type, as the next test shows.
  EXPECT_EQ(scenes[0].str("name"), "(anonymous namespace)::ProbeLayer");
}

TEST_F(CoreTest, SceneEventNamesTheScreenAndTheNamerCanBeReplaced) {
  Director& d = Director::instance();
  d.runWithScene(Scene::create());
  EXPECT_EQ(coretest::events("scene").back().str("name"), "reef::Scene");
  // The namer is given the scene being reported, so the single child added below must show up as
  // "screen with 1".
  d.setSceneNamer([](Scene* s) { return "screen with " + std::to_string(s->getChildrenCount()); });
  Scene* next = Scene::create();
  next->addChild(Layer::create());
  d.replaceScene(next);
  frames(1);
  EXPECT_EQ(coretest::events("scene").back().str("name"), "screen with 1");
}

TEST_F(DirectorTest, TransitionEntersTheIncomingSceneAtOnceAndSwapsWhenItFinishes) {
  Director& d = Director::instance();
  d.runWithScene(sceneWithProbe(&log, "A"));
  frames(1);
  log.clear();
  ProbeLayer* bLayer = nullptr;
  Scene* b = sceneWithProbe(&log, "B", &bLayer);
  std::vector<unsigned long> bTimer;
  // Registered before B is on stage, so the delay must not start running until B enters. The
  // callback stores the frame number to make the firing frame exact.
  bLayer->scheduleOnce([&](float) { bTimer.push_back(d.getTotalFrames()); }, TimerKey{bLayer, "t"}, 0.5f);
  d.replaceScene(TimedTransition::create(1.5f, b));
  frames(1);  // frame 2: the transition runs and holds both scenes
  // The lifecycle is split in two by a transition: A has been told it will exit but has not
  // exited, and B has entered but has not been told the transition is done. The other halves
  // arrive at the swap.
  EXPECT_EQ(log, (Log{"A.willExit", "B.enter"}));
  EXPECT_TRUE(bLayer->isRunning());
  EXPECT_EQ(coretest::events("scene").size(), 1u);  // no event for the transition itself
  frames(90);  // frame 92, 1.5 s after its first step: the transition finishes
  // The transition is still the running scene here; finish() has only queued B.
  EXPECT_NE(d.getRunningScene(), b);
  EXPECT_EQ(d.getNextScene(), b);  // the switch is at the start of the next frame
  log.clear();
  frames(1);
  EXPECT_EQ(d.getRunningScene(), b);
  // A is cleaned up after B.didFinish, unlike a plain replace, where A's cleanup comes before B
  // even enters.
  EXPECT_EQ(without(log, "destroyed"), (Log{"A.exit", "B.didFinish", "A.cleanup"}));
  EXPECT_EQ(log.back(), "A.destroyed");
  // B entered at the start of frame 2; its timer counts from frame 3, so it
  // fires 0.5 s after frame 2.
  EXPECT_EQ(bTimer, (std::vector<unsigned long>{32}));
  auto scenes = coretest::events("scene");
  ASSERT_EQ(scenes.size(), 2u);
  // The event belongs to the swap, not to B's entry: 1 + 1 + 90 + 1 frames have run, so it is
  // stamped 93 / 60 = 1.55 s.
  EXPECT_NEAR(scenes[1].t, 93.0 / 60, 1e-4);
  // B was hidden when the transition entered, so this proves that the midpoint step made it
  // visible again.
  EXPECT_TRUE(b->isVisible());
  frames(5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "B.enter"), 0);  // never entered twice
}

namespace {
// Keeps only the entries that start with prefix: rfind with position 0 can match nowhere else.
Log only(const Log& log, const std::string& prefix) {
  Log out;
  for (const auto& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}
}  // namespace

// Cuts a transition short in three ways and checks that the half-entered scene B gets one complete
// exit and leaves no timer, action or reference behind.
TEST_F(DirectorTest, SceneOfATransitionReplacedBeforeItFinishesExitsForGood) {
  enum class Then { PlainScene, AnotherTransition, Reset };
  const struct {
    const char* what;
    Then then;
  } cases[] = {{"replaced by a plain scene", Then::PlainScene},
               {"replaced by another transition", Then::AnotherTransition},
               {"director reset", Then::Reset}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Director& d = Director::instance();
    // The reset must come before the clear, because destroying the previous round's scene makes
    // its probes write to the log.
    d.reset();
    log.clear();
    d.runWithScene(sceneWithProbe(&log, "A"));
    frames(1);
    ProbeLayer* bLayer = nullptr;
    Scene* b = sceneWithProbe(&log, "B", &bLayer);
    int bTicks = 0, bCalls = 0;
    // Interval 0 without a delay ticks once per frame, so any frame in which B still runs shows in
    // bTicks.
    bLayer->schedule([&](float) { ++bTicks; }, TimerKey{bLayer, "tick"}, 0, kRepeatForever, 0);
    // Due after 30 frames, while the transition is cut short after 10, so bCalls must stay 0.
    bLayer->runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([&] { ++bCalls; })}));
    // An action whose callback holds its own layer: it leaks unless stopped.
    RefPtr<ProbeLayer> held(bLayer);
    bLayer->runAction(RepeatForever::create(
        Sequence::create({DelayTime::create(2), CallFunc::create([held, &bCalls] { ++bCalls; })})));
    // Drops the test's own reference. From here only the copy inside the callback ties the layer
    // to its action, and B.destroyed appears only if cleanup removes that action.
    held = nullptr;
    d.replaceScene(TimedTransition::create(1.5f, b));
    frames(10);  // the transition is under way
    ASSERT_TRUE(bLayer->isRunning());
    const int ticksBefore = bTicks;

    Scene* cScene = nullptr;
    if (c.then == Then::Reset) {
      d.reset();
    } else {
      cScene = sceneWithProbe(&log, "C");
      if (c.then == Then::PlainScene)
        d.replaceScene(cScene);
      else
        d.replaceScene(TimedTransition::create(0.5f, cScene));
      frames(1);
      // The replacement happens at the start of the frame, before timers are run, so B does not
      // get one last tick.
      EXPECT_EQ(bTicks, ticksBefore) << "no B timer in the frame it was replaced";
    }
    // At 60 frames a second this is over 6 s, which also covers the 2 s repeating action on B.
    frames(400);  // well past where either transition would have finished
    // There is no B.didFinish, because the transition never completed, and each exit step appears
    // exactly once.
    EXPECT_EQ(only(log, "B."), (Log{"B.enter", "B.willExit", "B.exit", "B.cleanup", "B.destroyed"}));
    EXPECT_EQ(only(log, "A."), (Log{"A.enter", "A.didFinish", "A.willExit", "A.exit", "A.cleanup", "A.destroyed"}));
    EXPECT_EQ(bTicks, ticksBefore);
    EXPECT_EQ(bCalls, 0);
    // After a reset cScene is still null, so this one check covers all three cases.
    EXPECT_EQ(d.getRunningScene(), cScene);
    EXPECT_EQ(d.getNextScene(), nullptr);
    if (cScene) {
      EXPECT_EQ(only(log, "C."), (Log{"C.enter", "C.didFinish"}));
    }
    // The cut-off transition's own sequence has to be gone too, not just the timers and actions of
    // B.
    EXPECT_EQ(d.getScheduler().timerCount(), 0u);
    EXPECT_EQ(d.getScheduler().actionCount(), 0u);
  }
}

TEST_F(DirectorTest, InputIsDroppedWhileATransitionRuns) {
  Director& d = Director::instance();
  ProbeLayer* a = nullptr;
  d.runWithScene(sceneWithProbe(&log, "A", &a));
  ProbeLayer* bLayer = nullptr;
  Scene* b = sceneWithProbe(&log, "B", &bLayer);
  bLayer->setTouchEnabled(true);
  bLayer->setKeypadEnabled(true);
  d.replaceScene(TimedTransition::create(0.5f, b));
  frames(2);
  log.clear();
  // Touch 1 begins and ends within the transition, which needs about 30 frames. The 40 frames
  // below carry the test past the swap, so input that was merely postponed would show up in B's
  // log.
  d.touchesBegan(at(1, 10, 10));
  d.keyBack();
  frames(1);
  d.touchesEnded(at(1, 10, 10));
  frames(40);
  EXPECT_EQ(d.getRunningScene(), b);
  // What is filtered out is the lifecycle of the swap. Anything left would be input that had
  // reached B.
  EXPECT_EQ(without(without(log, "A."), "B.didFinish"), Log{});
  // The touch that began during the transition stays unknown to B.
  d.touchesMoved(at(1, 20, 20));
  d.touchesEnded(at(1, 20, 20));
  // After the transition a fresh touch gets through.
  d.touchesBegan(at(2, 10, 10));
  frames(1);
  EXPECT_EQ(without(without(log, "A."), "B.didFinish"), (Log{"B.began:2"}));
}

TEST_F(CoreTest, StoppedAnimationFreezesTimeButRunsPostedCallbacks) {
  Director& d = Director::instance();
  Layer* layer = runLayerScene();
  int timer = 0, posted = 0;
  layer->schedule([&](float) { ++timer; }, TimerKey{layer, "t"}, 0, kRepeatForever, 0);
  frames(3);
  d.stopAnimation();
  EXPECT_FALSE(d.isAnimating());
  d.post([&] { ++posted; });
  frames(10);
  EXPECT_EQ(timer, 3);
  // Posted callbacks still run while animation is stopped, and this one runs once, not on each of
  // the ten frames.
  EXPECT_EQ(posted, 1);
  EXPECT_NEAR(d.getTotalTime(), 3.0 / 60, 1e-6);
  d.startAnimation();
  frames(2);
  // Two frames give two ticks. The ten stopped frames are not made up for.
  EXPECT_EQ(timer, 5);
}

TEST_F(DirectorTest, TouchesReachEnabledLayersWithConvertedLocations) {
  Director& d = Director::instance();
  ProbeLayer* a = nullptr;
  d.runWithScene(sceneWithProbe(&log, "A", &a));
  auto* inner = new ProbeLayer(&log, "inner");
  a->addChild(inner);
  inner->release();
  a->setTouchEnabled(true);
  inner->setTouchEnabled(true);
  log.clear();
  // Two touches in one call stay together and arrive as a single callback, "began:12". The two
  // ends sent separately stay separate.
  d.touchesBegan({{1, Vec2(100, 700)}, {2, Vec2(5, 5)}});
  d.touchesMoved(at(1, 110, 690));
  d.touchesEnded(at(1, 110, 690));
  d.touchesEnded(at(2, 5, 5));
  EXPECT_TRUE(log.empty());  // queued until the next frame
  frames(1);
  // Events keep the order in which they were queued, and for each event the parent layer is called
  // before its child.
  EXPECT_EQ(log, (Log{"A.began:12", "inner.began:12", "A.moved:1", "inner.moved:1", "A.ended:1", "inner.ended:1",
                      "A.ended:2", "inner.ended:2"}));
  // The frame matches the canvas, so only y changes: 768 - 700 = 68 for the first touch, and 768 -
  // 690 = 78 for the move.
  EXPECT_EQ(a->locations[0], Vec2(100, 68));
  EXPECT_EQ(a->locations[1], Vec2(110, 78));
}

TEST_F(DirectorTest, TouchBegunWhileTheLayerWasOffIsNeverDelivered) {
  Director& d = Director::instance();
  ProbeLayer* a = nullptr;
  d.runWithScene(sceneWithProbe(&log, "A", &a));
  log.clear();
  d.touchesBegan(at(1, 10, 10));
  frames(1);
  // Switching touches on does not adopt a finger that is already down: the later move and end of
  // touch 1 are dropped.
  a->setTouchEnabled(true);
  d.touchesMoved(at(1, 20, 20));
  d.touchesEnded(at(1, 20, 20));
  frames(1);
  EXPECT_TRUE(log.empty());
  d.touchesBegan(at(2, 30, 30));
  d.touchesMoved(at(2, 40, 40));
  frames(1);
  // Switching touches off in the middle of a touch cuts it short: the layer that saw it begin gets
  // no end, so the log stops at A.moved.
  a->setTouchEnabled(false);
  d.touchesEnded(at(2, 40, 40));
  frames(1);
  EXPECT_EQ(log, (Log{"A.began:2", "A.moved:2"}));
}

TEST_F(DirectorTest, BackKeyGoesToTheTopmostLayerWithTheKeypadOn) {
  Director& d = Director::instance();
  ProbeLayer* a = nullptr;
  d.runWithScene(sceneWithProbe(&log, "A", &a));
  auto* top = new ProbeLayer(&log, "top");
  a->addChild(top, 5);
  top->release();
  log.clear();
  d.keyBack();
  frames(1);
  // With no keypad layer the key press is discarded. It is not kept for A, which turns its keypad
  // on next.
  EXPECT_TRUE(log.empty());
  a->setKeypadEnabled(true);
  d.keyBack();
  frames(1);
  top->setKeypadEnabled(true);
  d.keyBack();
  frames(1);
  // Only one layer gets each press. Once top listens, A no longer hears the key although its
  // keypad is still on.
  EXPECT_EQ(log, (Log{"A.back", "top.back"}));
}

namespace {
// The node pointers are borrowed from the scene. The item's callback captures this struct by
// reference, so no tap may be dispatched once the test body has ended.
struct MenuScene {
  ProbeLayer* layer = nullptr;
  Menu* menu = nullptr;
  MenuItemImage* item = nullptr;
  int presses = 0;
};
}  // namespace

TEST_F(DirectorTest, MenuClaimsATouchOnItsItemAndLayersDoNotSeeIt) {
  writePng("button.png", 100, 60);
  MenuScene m;
  Director& d = Director::instance();
  d.runWithScene(sceneWithProbe(&log, "L", &m.layer));
  m.layer->setTouchEnabled(true);
  m.item = MenuItemImage::create("button.png", "button.png", [&](MenuItem*) { ++m.presses; });
  ASSERT_NE(m.item, nullptr);
  m.item->setPosition(200, 300);  // item spans x 150..250, y 270..330 in the menu
  m.menu = Menu::create({m.item});
  // At the origin and unscaled, the menu's coordinates equal the layer's, so the item's position
  // can be used directly as the tap position.
  m.menu->setPosition(0, 0);
  m.layer->addChild(m.menu, 10);
  log.clear();

  // Tap on the item (view y is flipped): the menu takes it.
  d.touchesBegan(at(1, 200, 768 - 300));
  // The press and the lift get a frame each, so that the selected state can be observed between
  // them.
  frames(1);
  EXPECT_TRUE(m.item->isSelected());
  d.touchesEnded(at(1, 200, 768 - 300));
  frames(1);
  EXPECT_EQ(m.presses, 1);
  EXPECT_FALSE(m.item->isSelected());
  EXPECT_TRUE(log.empty());

  // Beside the item: the layer gets it.
  d.touchesBegan(at(2, 400, 768 - 300));
  d.touchesEnded(at(2, 400, 768 - 300));
  frames(1);
  EXPECT_EQ(log, (Log{"L.began:2", "L.ended:2"}));

  // Pressed on the item, lifted away from it: no press.
  d.touchesBegan(at(3, 200, 768 - 300));
  d.touchesMoved(at(3, 600, 100));
  frames(1);
  // Sliding off the item already deselects it, before the finger is lifted.
  EXPECT_FALSE(m.item->isSelected());
  d.touchesEnded(at(3, 600, 100));
  frames(1);
  EXPECT_EQ(m.presses, 1);

  // Hidden or disabled menus and items claim nothing.
  for (int variant = 0; variant < 3; ++variant) {
    m.menu->setVisible(variant != 0);
    m.menu->setEnabled(variant != 1);
    m.item->setEnabled(variant != 2);
    log.clear();
    d.touchesBegan(at(10 + variant, 200, 768 - 300));
    d.touchesEnded(at(10 + variant, 200, 768 - 300));
    frames(1);
    // Both the beginning and the end must fall through to the layer, which makes two entries.
    EXPECT_EQ(log.size(), 2u) << variant;
  }
  EXPECT_EQ(m.presses, 1);
}

TEST_F(CoreTest, MenuItemInsideAScaledLayerIsHitWhereItIsDrawn) {
  writePng("button.png", 100, 100);
  Layer* layer = runLayerScene();
  // An anchor at the top edge keeps y = 768 fixed, so the half scale maps y to 384 + y / 2. The
  // item's centre at 100 is drawn at 434, and x is unchanged.
  layer->setAnchorPoint(Vec2(0.5f, 1));
  layer->setScaleY(0.5f);
  int presses = 0;
  auto* item = MenuItemImage::create("button.png", "", [&](MenuItem*) { ++presses; });
  item->setPosition(512, 100);  // layer y 50..150 lands at 384 + 25 .. 384 + 75
  Menu* menu = Menu::create({item});
  menu->setPosition(0, 0);
  layer->addChild(menu);
  Director& d = Director::instance();
  d.touchesBegan(at(1, 512, 768 - 100));  // where it would be unscaled: a miss
  d.touchesEnded(at(1, 512, 768 - 100));
  d.touchesBegan(at(2, 512, 768 - 434));
  d.touchesEnded(at(2, 512, 768 - 434));
  frames(1);
  EXPECT_EQ(presses, 1);
}

// A zero scale has no inverse, so a touch has no matching point inside the menu. Such a menu must
// count as not hit and let the layer below have the touch.
TEST_F(DirectorTest, MenuScaledToNothingClaimsNoTouch) {
  writePng("button.png", 100, 60);
  const struct {
    const char* what;
    float sx, sy;
    Vec2 position;
    bool throughParent;  // the scale is on a node between the layer and the menu
  } cases[] = {
      {"scaled to 0 in place", 0, 0, {0, 0}, false},
      {"scaled to 0 and moved away", 0, 0, {600, -200}, false},
      {"flattened in x", 0, 1, {0, 0}, false},
      {"inside a parent scaled to 0", 0, 0, {0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Director::instance().reset();
    log.clear();
    Director& d = Director::instance();
    ProbeLayer* layer = nullptr;
    d.runWithScene(sceneWithProbe(&log, "L", &layer));
    layer->setTouchEnabled(true);
    int presses = 0;
    auto* item = MenuItemImage::create("button.png", "button.png", [&](MenuItem*) { ++presses; });
    ASSERT_NE(item, nullptr);
    item->setPosition(200, 300);  // unscaled it spans x 150..250, y 270..330
    Menu* menu = Menu::create({item});
    menu->setPosition(c.position);
    // The node that carries the scale: the menu itself, or a plain node wrapped around it.
    Node* scaled = menu;
    if (c.throughParent) {
      scaled = Node::create();
      scaled->addChild(menu);
      layer->addChild(scaled, 10);
    } else {
      layer->addChild(menu, 10);
    }
    scaled->setScale(c.sx, c.sy);
    log.clear();
    d.touchesBegan(at(1, 200, 768 - 300));  // the item's unscaled place
    frames(1);
    EXPECT_FALSE(item->isSelected());
    d.touchesEnded(at(1, 200, 768 - 300));
    frames(1);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(log, (Log{"L.began:1", "L.ended:1"}));
    // Back to full size, the same tap is the item's again.
    scaled->setScale(1);
    // Also undoes the offset of the moved case, so the tap at the unscaled place hits in every
    // case.
    menu->setPosition(0, 0);
    log.clear();
    d.touchesBegan(at(2, 200, 768 - 300));
    d.touchesEnded(at(2, 200, 768 - 300));
    frames(1);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(CoreTest, TopmostOfOverlappingMenusWins) {
  writePng("button.png", 100, 100);
  Layer* layer = runLayerScene();
  std::string pressed;
  auto makeMenu = [&](const char* name, int z) {
    // The name is captured by value because it is a parameter of makeMenu and is gone when the tap
    // arrives; pressed outlives the taps.
    auto* item = MenuItemImage::create("button.png", "button.png", [&pressed, name](MenuItem*) { pressed += name; });
    item->setPosition(100, 100);
    Menu* menu = Menu::create({item});
    menu->setPosition(0, 0);
    layer->addChild(menu, z);
  };
  // The higher menu is added first, so the z value has to decide and not the order of adding.
  makeMenu("high", 5);
  makeMenu("low", 1);
  Director::instance().touchesBegan(at(1, 100, 768 - 100));
  Director::instance().touchesEnded(at(1, 100, 768 - 100));
  frames(1);
  EXPECT_EQ(pressed, "high");
}

TEST_F(DirectorTest, ResetTearsDownSoTheGameCanLaunchAgain) {
  Director& d = Director::instance();
  d.runWithScene(sceneWithProbe(&log, "A"));
  frames(10);
  // B is only queued and never enters. The reset has to let go of a pending scene as well as the
  // running one, hence the check for B.destroyed.
  d.replaceScene(sceneWithProbe(&log, "B"));
  const int liveBefore = Ref::liveCount();
  EXPECT_GT(liveBefore, 0);
  d.reset();
  EXPECT_EQ(d.getRunningScene(), nullptr);
  EXPECT_EQ(d.getNextScene(), nullptr);
  EXPECT_EQ(d.getTotalTime(), 0);
  EXPECT_EQ(d.getScheduler().timerCount(), 0u);
  EXPECT_NE(std::find(log.begin(), log.end(), "A.destroyed"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "B.destroyed"), log.end());
  d.runWithScene(sceneWithProbe(&log, "C"));
  // A scene started after the reset enters at once, just as on the first launch.
  EXPECT_EQ(log.back(), "C.didFinish");
}
