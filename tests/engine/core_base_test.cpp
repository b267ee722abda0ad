// Reference counting, weak handles, the autorelease pool, the random source,
// the event log and the affine transform.
#include <cmath>
#include <set>

#include "core_fixture.h"

using namespace reef;
using coretest::CoreTest;

namespace {
// Counts its destructions in an int owned by the test, which must outlive the probe.
class Probe : public Ref {
 public:
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }

 private:
  int* destroyed_;
};
}  // namespace

TEST(CoreRef, CountStartsAtOneAndReleaseDestroysAtZero) {
  int destroyed = 0;
  // Taken as a baseline, so objects left alive by other tests do not matter.
  const int live = Ref::liveCount();
  auto* p = new Probe(&destroyed);
  EXPECT_EQ(p->referenceCount(), 1);
  EXPECT_EQ(Ref::liveCount(), live + 1);
  p->retain();
  p->release();
  EXPECT_EQ(destroyed, 0);
  p->release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Ref::liveCount(), live);
}

// autorelease() hands the creator's one reference to the pool, which gives it up at the drain. The
// count of 1 pending needs a pool that is empty when the test begins.
TEST(CoreRef, AutoreleasedObjectLivesUntilTheDrain) {
  int destroyed = 0;
  auto* p = new Probe(&destroyed);
  p->autorelease();
  EXPECT_EQ(AutoreleasePool::pending(), 1u);
  EXPECT_EQ(destroyed, 0);
  AutoreleasePool::drain();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(AutoreleasePool::pending(), 0u);
}

TEST(CoreRef, RetainedAutoreleasedObjectSurvivesTheDrain) {
  int destroyed = 0;
  auto* p = new Probe(&destroyed);
  p->autorelease();
  // The handle takes a second reference, the drain drops the pool's, and the one left is the
  // handle's, so resetting it destroys the probe.
  RefPtr<Probe> hold(p);
  AutoreleasePool::drain();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(p->referenceCount(), 1);
  hold.reset();
  EXPECT_EQ(destroyed, 1);
}

// The handles are made in three ways: from a pointer, by copy and by assignment. None of them adds
// to the count, so a single release destroys the probe and all three read null.
TEST(CoreRef, WeakHandleReadsNullOnceTheObjectDies) {
  int destroyed = 0;
  auto* p = new Probe(&destroyed);
  Weak<Probe> a(p);
  Weak<Probe> b = a;
  Weak<Probe> c;
  c = p;
  EXPECT_EQ(a.get(), p);
  EXPECT_FALSE(b.expired());
  p->release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_TRUE(b.expired());
  EXPECT_FALSE(static_cast<bool>(c));
  // Handles outliving the object can still be copied and reassigned.
  Weak<Probe> d = a;
  EXPECT_EQ(d.get(), nullptr);
}

TEST(CoreRef, WeakHandleOfANodeDestroyedByItsParent) {
  Node* parent = Node::create();
  // Keeps the parent through the drain. The child needs no such handle, because addChild makes the
  // parent an owner, and removeChild then drops the last reference.
  RefPtr<Node> holdParent(parent);
  Node* child = Node::create();
  parent->addChild(child);
  Weak<Node> w(child);
  AutoreleasePool::drain();
  EXPECT_EQ(w.get(), child);  // the parent owns it
  parent->removeChild(child);
  EXPECT_EQ(w.get(), nullptr);
}

TEST(CoreRandom, SeedReplaysTheSameSequence) {
  Random& r = Random::instance();
  r.seed(42);
  std::vector<uint32_t> first;
  for (int i = 0; i < 16; ++i) first.push_back(r.next());
  r.seed(42);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.next(), first[static_cast<size_t>(i)]);
  r.seed(43);
  // Without this check a generator that ignored its seed, or always returned one value, would
  // pass.
  EXPECT_NE(r.next(), first[0]);
}

// The low bit and the remainder by 6 are watched because simple generators are often weak in their
// low bits. About 1000 draws of each parity are expected, so 850 leaves wide room, and the fixed
// seed makes the outcome repeatable. Both float ranges leave out their upper end.
TEST(CoreRandom, ValuesSpreadAndStayInRange) {
  Random& r = Random::instance();
  r.seed(7);
  int lowBits[2] = {0, 0};
  std::set<uint32_t> mod6;
  for (int i = 0; i < 2000; ++i) {
    uint32_t v = r.next();
    ++lowBits[v & 1];
    mod6.insert(v % 6);
    float f = r.nextFloat01();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    float g = r.range(1.8f, 2.3f);
    ASSERT_GE(g, 1.8f);
    ASSERT_LT(g, 2.3f);
  }
  EXPECT_EQ(mod6.size(), 6u);
  EXPECT_GT(lowBits[0], 850);
  EXPECT_GT(lowBits[1], 850);
}

TEST_F(CoreTest, EventLogStampsSimulatedTimeAndWritesJsonLines) {
  Director::instance().runWithScene(Scene::create());
  // Starting the scene may log events of its own, and the checks below expect just one.
  EventLog::instance().clear();
  coretest::frames(30);
  EventLog::instance().emit("sound", {{"name", std::string("a \"b\".mp3")}, {"loop", true}, {"id", 3.0}});
  const auto& ev = EventLog::instance().events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_NEAR(ev[0].t, 0.5, 1e-5);
  EXPECT_EQ(ev[0].str("name"), "a \"b\".mp3");
  EXPECT_TRUE(ev[0].flag("loop"));
  EXPECT_EQ(ev[0].num("id"), 3);
  EXPECT_EQ(ev[0].str("missing"), "");
  std::string json = ev[0].toJson();
  // One event must stay on one line, so the quotes in the name are escaped. rfind with position 0
  // matches only at the start of the text, which checks that the time comes first.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_EQ(json.rfind("{\"t\":", 0), 0u) << json;
  EXPECT_NE(json.find("\"event\":\"sound\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\":\"a \\\"b\\\".mp3\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"loop\":true"), std::string::npos) << json;
}

// The listener sees the ten events from 0 to 9 and is removed before event 10. The log holds
// three, so each new event pushes out the oldest, leaving 8, 9 and 10.
TEST_F(CoreTest, EventLogCapacityKeepsTheNewestAndListenersSeeAll) {
  EventLog& log = EventLog::instance();
  int seen = 0;
  int id = log.addListener([&](const Event&) { ++seen; });
  log.setCapacity(3);
  for (int i = 0; i < 10; ++i) log.emit("n", {{"i", double(i)}});
  log.removeListener(id);
  log.emit("n", {{"i", 10.0}});
  EXPECT_EQ(seen, 10);
  ASSERT_EQ(log.events().size(), 3u);
  EXPECT_EQ(log.events()[0].num("i"), 8);
  EXPECT_EQ(log.events()[2].num("i"), 10);
  EXPECT_EQ(log.ofType("n").size(), 3u);
}

TEST(CoreMath, TransformInverseAndRectBounds) {
  // A point (x, y) goes to (3y + 10, -2x + 20). The 4 x 2 rectangle therefore spans 10 to 16
  // across and 20 - 8 = 12 to 20 up, with its corners changing places, so the bounds must be
  // sorted again.
  AffineTransform t{0, -2, 3, 0, 10, 20};  // rotate and scale unevenly, then move
  AffineTransform inv = t.inverse();
  for (Vec2 p : {Vec2(0, 0), Vec2(5, -3), Vec2(100, 7)}) {
    Vec2 q = inv.apply(t.apply(p));
    EXPECT_NEAR(q.x, p.x, 1e-4);
    EXPECT_NEAR(q.y, p.y, 1e-4);
  }
  Rect r = t.apply(Rect(0, 0, 4, 2));
  EXPECT_FLOAT_EQ(r.minX(), 10);
  EXPECT_FLOAT_EQ(r.maxX(), 16);
  EXPECT_FLOAT_EQ(r.minY(), 12);
  EXPECT_FLOAT_EQ(r.maxY(), 20);
  // Edges count as inside: a point on the corner is contained and rectangles that merely touch do
  // intersect, while a gap of 0.5 is enough to part them.
  EXPECT_TRUE(Rect(0, 0, 10, 10).containsPoint(Vec2(10, 10)));
  EXPECT_TRUE(Rect(0, 0, 10, 10).intersectsRect(Rect(10, 10, 1, 1)));
  EXPECT_FALSE(Rect(0, 0, 10, 10).intersectsRect(Rect(10.5f, 0, 1, 1)));
}

TEST(CoreMath, SingularTransformInverseSendsEveryPointFarOffTheCanvas) {
  const struct {
    const char* what;
    AffineTransform t;
  } cases[] = {
      {"scaled to 0 and moved", {0, 0, 0, 0, 300, 200}},
      {"scaled to 0 in x only", {0, 0, 0, 1, 50, 0}},
      {"scaled to 0 in y, turned", {0, 0, 2, 0, 0, 0}},
      {"both axes along one line", {1, 2, 2, 4, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AffineTransform inv = c.t.inverse();
    // Includes (300, 200) and (50, 0), the points to which the first two transforms move the
    // origin.
    for (Vec2 p : {Vec2(0, 0), Vec2(300, 200), Vec2(50, 0), Vec2(-1024, 768)}) {
      const Vec2 q = inv.apply(p);
      EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
      EXPECT_FALSE(Rect(-100000, -100000, 200000, 200000).containsPoint(q)) << q.x << "," << q.y;
    }
  }
}
