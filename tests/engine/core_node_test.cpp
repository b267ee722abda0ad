// The scene graph: order of children, tags, geometry, transforms and lifecycle.
#include "core_fixture.h"

using namespace reef;
using coretest::CoreTest;

namespace {
// The anchor point lands on `pos` in the parent and is also the pivot of the scale and the
// rotation; `rot` is in degrees, clockwise when positive, with y pointing up.
Node* makeNode(Size size, Vec2 anchor, Vec2 pos, float sx = 1, float sy = 1, float rot = 0) {
  Node* n = Node::create();
  n->setContentSize(size);
  n->setAnchorPoint(anchor);
  n->setPosition(pos);
  n->setScale(sx, sy);
  n->setRotation(rot);
  return n;
}

// Reads getChildren() without asking for a sort, so the checks require the list to be in z order
// as soon as a node is added, moved or removed.
std::vector<int> tagsOf(const Node* parent) {
  std::vector<int> out;
  for (Node* c : parent->getChildren()) out.push_back(c->getTag());
  return out;
}

void expectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.origin.x, x, 1e-3);
  EXPECT_NEAR(r.origin.y, y, 1e-3);
  EXPECT_NEAR(r.size.width, w, 1e-3);
  EXPECT_NEAR(r.size.height, h, 1e-3);
}
}  // namespace

TEST_F(CoreTest, EqualZKeepsTheOrderOfAddingAndReorderGoesBehindPeers) {
  Node* parent = Node::create();
  RefPtr<Node> hold(parent);
  parent->addChild(Node::create(), 1, 10);
  parent->addChild(Node::create(), 0, 11);
  parent->addChild(Node::create(), 1, 12);
  parent->addChild(Node::create(), -1, 13);
  parent->addChild(Node::create(), 0, 14);
  // z -1 holds 13, z 0 holds 11 and 14, z 1 holds 10 and 12: lower z comes first, and equal z
  // keeps the order of adding.
  EXPECT_EQ(tagsOf(parent), (std::vector<int>{13, 11, 14, 10, 12}));
  // Moving 11 to z 1 puts it after the nodes already at z 1.
  parent->getChildByTag(11)->setLocalZOrder(1);
  EXPECT_EQ(tagsOf(parent), (std::vector<int>{13, 14, 10, 12, 11}));
  // Re-setting the same z also moves it behind its peers.
  parent->reorderChild(parent->getChildByTag(10), 1);
  EXPECT_EQ(tagsOf(parent), (std::vector<int>{13, 14, 12, 11, 10}));
  EXPECT_EQ(parent->sortedChildren().size(), 5u);
  // The count includes the parent itself: 1 + 5 children.
  EXPECT_EQ(parent->subtreeCount(), 6u);
  parent->removeChildByTag(12);
  EXPECT_EQ(parent->getChildByTag(12), nullptr);
  EXPECT_EQ(tagsOf(parent), (std::vector<int>{13, 14, 11, 10}));
}

TEST_F(CoreTest, DefaultContentSizes) {
  EXPECT_EQ(Node::create()->getContentSize(), Size(0, 0));
  EXPECT_EQ(Layer::create()->getContentSize(), Size(1024, 768));
  EXPECT_EQ(Scene::create()->getContentSize(), Size(1024, 768));
  // A layer's position ignores its anchor, but the anchor still is the pivot of its scaling, which
  // the scaled layer tests below depend on.
  EXPECT_TRUE(Layer::create()->isIgnoreAnchorPointForPosition());
  EXPECT_FALSE(Node::create()->isIgnoreAnchorPointForPosition());
}

struct BoxCase {
  const char* what;
  Size size;
  Vec2 anchor, pos;
  float sx, sy, rot;
  Rect expected;
};

TEST_F(CoreTest, BoundingBoxFromAnchorScaleAndRotation) {
  const BoxCase cases[] = {
      {"centred", {100, 50}, {0.5f, 0.5f}, {200, 300}, 1, 1, 0, {150, 275, 100, 50}},
      {"lower-left anchor", {100, 50}, {0, 0}, {200, 300}, 1, 1, 0, {200, 300, 100, 50}},
      {"top-right anchor scaled", {100, 50}, {1, 1}, {200, 300}, 2, 0.5f, 0, {0, 275, 200, 25}},
      {"negative x scale flips around the anchor", {100, 50}, {0, 0}, {200, 300}, -1, 1, 0, {100, 300, 100, 50}},
      {"negative y scale", {100, 50}, {0.5f, 0}, {0, 0}, 1, -2, 0, {-50, -100, 100, 100}},
      {"90 degrees clockwise", {100, 50}, {0.5f, 0.5f}, {0, 0}, 1, 1, 90, {-25, -50, 50, 100}},
      {"45 degrees", {10, 10}, {0, 0}, {0, 0}, 1, 1, 45, {0, -7.0711f, 14.1421f, 14.1421f}},
  };
  // Third case: 100 x 50 scaled by 2 and 0.5 is 200 x 25, and its top-right corner sits at (200,
  // 300), so the box starts at (200 - 200, 300 - 25) = (0, 275). Last case: the square's corners
  // turn to (7.07, -7.07), (14.14, 0) and (7.07, 7.07) around the fixed (0, 0), which gives a box
  // from (0, -7.07) with sides of 14.14.
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    Node* n = makeNode(c.size, c.anchor, c.pos, c.sx, c.sy, c.rot);
    expectRect(n->getBoundingBox(), c.expected.origin.x, c.expected.origin.y, c.expected.size.width,
               c.expected.size.height);
  }
}

TEST_F(CoreTest, ClockwiseRotationMovesTheRightEdgeDown) {
  Node* n = makeNode({100, 10}, {0, 0}, {0, 0}, 1, 1, 90);
  Vec2 tip = n->nodeToParentTransform().apply(Vec2(100, 0));
  EXPECT_NEAR(tip.x, 0, 1e-3);
  EXPECT_NEAR(tip.y, -100, 1e-3);
}

// The box is read after each setter, so a transform kept from the previous read would show up as a
// stale box at the setter that failed to invalidate it.
TEST_F(CoreTest, TransformIsRecomputedAfterEveryGeometryChange) {
  Node* n = makeNode({10, 10}, {0, 0}, {0, 0});
  expectRect(n->getBoundingBox(), 0, 0, 10, 10);
  n->setPosition(5, 6);
  expectRect(n->getBoundingBox(), 5, 6, 10, 10);
  n->setScaleX(2);
  expectRect(n->getBoundingBox(), 5, 6, 20, 10);
  // The width is 10 * 2 = 20 and the right edge now sits at x 5, so the box starts at 5 - 20 =
  // -15.
  n->setAnchorPoint(Vec2(1, 0));
  expectRect(n->getBoundingBox(), -15, 6, 20, 10);
  n->setContentSize(Size(5, 5));
  expectRect(n->getBoundingBox(), -5, 6, 10, 5);
  // Half a turn around the anchor at (5, 6) maps x -5..5 to 5..15 and y 6..11 to 1..6.
  n->setRotation(180);
  expectRect(n->getBoundingBox(), 5, 1, 10, 5);
}

struct ScaledLayerCase {
  Vec2 anchor;
  float fixedY;          // the edge that must not move
  float movedEdgeY;      // where the other edge goes at 0.9
};

TEST_F(CoreTest, VerticallyScaledLayerKeepsItsAnchorEdge) {
  // With the anchor at the top, the bottom edge rises to 76.8; with the anchor at the bottom, the
  // top edge comes down to 691.2.
  const ScaledLayerCase cases[] = {{{0.5f, 1}, 768, 768 - 0.9f * 768}, {{0.5f, 0}, 0, 0.9f * 768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixedY);
    Layer* layer = Layer::create();
    layer->setAnchorPoint(c.anchor);
    layer->setScaleY(0.9f);
    const AffineTransform t = layer->nodeToParentTransform();
    EXPECT_NEAR(t.apply(Vec2(300, c.fixedY)).y, c.fixedY, 1e-3);
    EXPECT_NEAR(t.apply(Vec2(300, c.fixedY)).x, 300, 1e-3);
    // 768 - fixedY is the opposite edge: 0 when the top is fixed, 768 when the bottom is.
    EXPECT_NEAR(t.apply(Vec2(300, 768 - c.fixedY)).y, c.movedEdgeY, 1e-3);
  }
}

TEST_F(CoreTest, TouchConvertsIntoAScaledLayerThroughTheWholeTree) {
  // A 2048 x 1536 frame: view pixels are half-size design units, y down.
  Director::instance().setFrameSize(Size(2048, 1536));
  Layer* layer = runLayerScene();
  layer->setAnchorPoint(Vec2(0.5f, 1));
  layer->setScaleY(0.9f);
  Node* holder = makeNode({200, 200}, {0, 0}, {100, 100}, 2, 2);
  layer->addChild(holder);

  Touch top(1, Vec2(1024, 0));  // top centre of the screen
  Vec2 p = layer->convertToNodeSpace(top.getLocation());
  EXPECT_NEAR(p.x, 512, 1e-3);
  EXPECT_NEAR(p.y, 768, 1e-3);
  // This touch is world (0, 0). Undoing a 0.9 scale around y 768 gives 768 - 768 / 0.9, about
  // -85.3: the point lies below the layer's own lower edge, and the conversion must not clamp it.
  Touch bottom(2, Vec2(0, 1536));
  p = layer->convertToNodeSpace(bottom.getLocation());
  EXPECT_NEAR(p.x, 0, 1e-3);
  EXPECT_NEAR(p.y, 768 - 768 / 0.9f, 1e-2);
  // Through a scaled child: world -> layer -> child.
  Vec2 world = holder->convertToWorldSpace(Vec2(50, 50));
  Vec2 back = holder->convertToNodeSpace(world);
  EXPECT_NEAR(back.x, 50, 1e-3);
  EXPECT_NEAR(back.y, 50, 1e-3);
  EXPECT_NEAR(world.x, 200, 1e-3);
  // The child's (50, 50) is (100 + 2 * 50) = 200 on both axes in the layer; the layer's scale then
  // takes y to 768 - 0.9 * 568 = 256.8.
  EXPECT_NEAR(world.y, 768 - 0.9f * (768 - 200), 1e-2);

  layer->setAnchorPoint(Vec2(0.5f, 0));
  p = layer->convertToNodeSpace(Touch(3, Vec2(0, 1536)).getLocation());
  EXPECT_NEAR(p.y, 0, 1e-3);
  // The director is one object shared by the tests, so the changed frame size is put back here.
  Director::instance().setFrameSize(Size(1024, 768));
}

namespace {
// Logs a lifecycle call before handing it to Node, which passes it on to the children; a parent's
// entry therefore precedes its child's. Without the base call the event would stop at this node.
class Tracer : public Node {
 public:
  explicit Tracer(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void onEnter() override {
    log_->push_back(name_ + ".enter");
    Node::onEnter();
  }
  void onEnterTransitionDidFinish() override {
    log_->push_back(name_ + ".didFinish");
    Node::onEnterTransitionDidFinish();
  }
  void onExitTransitionDidStart() override {
    log_->push_back(name_ + ".willExit");
    Node::onExitTransitionDidStart();
  }
  void onExit() override {
    log_->push_back(name_ + ".exit");
    Node::onExit();
  }
  void cleanup() override {
    log_->push_back(name_ + ".cleanup");
    Node::cleanup();
  }

 private:
  // Borrowed from the test, so the vector must outlive the node.
  std::vector<std::string>* log_;
  std::string name_;
};
}  // namespace

TEST_F(CoreTest, AddingToARunningTreeEntersAndRemovingExitsAndCleansUp) {
  std::vector<std::string> log;
  Layer* layer = runLayerScene();
  auto* a = new Tracer(&log, "a");
  auto* b = new Tracer(&log, "b");
  // `a` is not running yet, so this logs nothing; `b` enters later, together with `a`. The
  // release() after each addChild gives up the reference from `new` and leaves the parent as
  // owner.
  a->addChild(b);
  b->release();
  layer->addChild(a);
  a->release();
  EXPECT_TRUE(a->isRunning());
  EXPECT_TRUE(b->isRunning());
  EXPECT_EQ(log, (std::vector<std::string>{"a.enter", "b.enter", "a.didFinish", "b.didFinish"}));
  log.clear();
  // Taken before the removal, because the layer's reference would otherwise be the last one and
  // `a` could not be added again.
  RefPtr<Tracer> keep(a);
  a->removeFromParentAndCleanup(false);
  // A phase goes through the whole subtree before the next begins, and with `false` no cleanup
  // entry follows.
  EXPECT_EQ(log, (std::vector<std::string>{"a.willExit", "b.willExit", "a.exit", "b.exit"}));
  EXPECT_FALSE(b->isRunning());
  log.clear();
  layer->addChild(a);
  layer->removeChild(a, true);
  EXPECT_EQ(log.back(), "b.cleanup");
}

TEST_F(CoreTest, VisibilityInTreeAndOpacityDefaults) {
  Layer* layer = runLayerScene();
  Node* a = Node::create();
  Node* b = Node::create();
  layer->addChild(a);
  a->addChild(b);
  EXPECT_TRUE(b->isVisibleInTree());
  a->setVisible(false);
  EXPECT_FALSE(b->isVisibleInTree());
  // The node's own flag is untouched by a hidden parent; only the answer for the tree changes.
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(b->getOpacity(), 255);
}

TEST_F(CoreTest, AddingANodeThatAlreadyHasAParentIsRefused) {
  Node* p1 = Node::create();
  Node* p2 = Node::create();
  RefPtr<Node> h1(p1), h2(p2);
  Node* c = Node::create();
  p1->addChild(c);
  p2->addChild(c);
  EXPECT_EQ(c->getParent(), p1);
  EXPECT_EQ(p2->getChildrenCount(), 0u);
  // SetUp cleared the messages, so this one comes from the refused addChild; muting does not stop
  // it from being recorded.
  EXPECT_EQ(loggedMessages().size(), 1u);
}
