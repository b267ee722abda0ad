/*
 * Implements the scene graph element: a sorted, owning list of children, a cached local transform,
 * and forwarding of actions and timers to the scheduler. Setters only store geometry and mark the
 * transform dirty; it is rebuilt when next asked for by drawing, bounding boxes or space
 * conversions. Lifecycle calls act on the node first and then walk down the tree, pausing or
 * resuming the node's scheduled work as it leaves or enters the running scene. These walks go over
 * retained copies of the child list, because callbacks may change the tree under them.
 */
#include "engine/scene/node.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/action.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "engine/runtime/scheduler.h"

namespace reef {

namespace {
// Used where work is started or resumed. The stopping and querying paths go through
// Scheduler::current() instead and do nothing when it returns null.
Scheduler& scheduler() { return Director::instance().getScheduler(); }

// Children retained for the length of a lifecycle walk, so a callback that
// removes a sibling cannot pull a node out from under the walk.
std::vector<RefPtr<Node>> snapshot(const std::vector<Node*>& children) {
  return std::vector<RefPtr<Node>>(children.begin(), children.end());
}
}  // namespace

Node* Node::create() {
  Node* n = new Node();
  if (n->init()) {
    n->autorelease();
    return n;
  }
  delete n;
  return nullptr;
}

Node::Node() = default;

Node::~Node() {
  if (Scheduler* s = Scheduler::current()) {
    s->unscheduleAllFor(this);
    s->removeAllActionsFrom(this);
  }
  std::vector<Node*> children;
  // The list is emptied before any child is released, so nothing reached from a release can find
  // half-released children here. A child that someone else still retains lives on with a null
  // parent instead of a dangling one.
  children.swap(children_);
  for (Node* c : children) {
    c->parent_ = nullptr;
    c->release();
  }
}

bool Node::init() { return true; }

// --- tree ----------------------------------------------------------------------

void Node::addChild(Node* child) {
  if (child) addChild(child, child->z_, child->tag_);
}

void Node::addChild(Node* child, int z) {
  if (child) addChild(child, z, child->tag_);
}

void Node::addChild(Node* child, int z, int tag) {
  if (!child || child == this) return;
  // Holds for this same parent too: adding a child twice changes neither its z nor its tag. Moving
  // a node means removing it first.
  if (child->parent_) {
    logMessage("Node::addChild: the child already has a parent; ignored");
    return;
  }
  child->retain();
  child->parent_ = this;
  child->z_ = z;
  child->tag_ = tag;
  child->arrival_ = nextArrival_++;
  // upper_bound finds the first child with a greater z, so equal z keeps the order of adding: with
  // children at z 0, 0, 1, a new child at z 0 goes to index 2.
  auto pos = std::upper_bound(children_.begin(), children_.end(), z,
                              [](int zz, const Node* n) { return zz < n->z_; });
  children_.insert(pos, child);
  // A running parent has already had its own enter calls, so the late child is given both here.
  // Otherwise the child waits for the parent's onEnter walk.
  if (running_) {
    child->onEnter();
    child->onEnterTransitionDidFinish();
  }
}

// The exit callbacks and cleanup run while the child is still linked and retained, so they can
// still reach the parent. Without cleanup, onExit has merely paused the child's timers and
// actions, and entering a running scene again resumes them.
void Node::detachChild(Node* child, bool cleanup) {
  if (child->running_) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  if (cleanup) child->cleanup();
  // Searched only now, since the callbacks above may have reordered or shrunk the list and an
  // earlier iterator would be invalid.
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;  // removed by its own exit callbacks
  children_.erase(it);
  child->parent_ = nullptr;
  child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
  if (!child || child->parent_ != this) return;
  detachChild(child, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
  if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
  // The parent's reference is dropped in this call, so the node may be destroyed before it returns
  // unless someone else retains it.
  if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeAllChildren() {
  // The snapshot keeps each child alive through the loop, and the parent test skips those that an
  // earlier child's callbacks have already removed.
  auto copy = snapshot(children_);
  for (auto& c : copy)
    if (c->parent_ == this) detachChild(c.get(), true);
}

Node* Node::getChildByTag(int tag) const {
  for (Node* c : children_)
    if (c->tag_ == tag) return c;
  return nullptr;
}

void Node::setLocalZOrder(int z) {
  z_ = z;
  // Without a parent only the value is stored; addChild(child) picks it up later.
  if (!parent_) return;
  auto& v = parent_->children_;
  v.erase(std::find(v.begin(), v.end(), this));
  arrival_ = parent_->nextArrival_++;
  auto pos = std::upper_bound(v.begin(), v.end(), z, [](int zz, const Node* n) { return zz < n->z_; });
  v.insert(pos, this);
}

std::vector<Node*> Node::sortedChildren() const { return children_; }  // kept sorted

size_t Node::subtreeCount() const {
  size_t n = 1;
  for (Node* c : children_) n += c->subtreeCount();
  return n;
}

// --- geometry ------------------------------------------------------------------

void Node::setPosition(Vec2 p) {
  position_ = p;
  transformDirty_ = true;
}

void Node::setAnchorPoint(Vec2 a) {
  anchor_ = a;
  transformDirty_ = true;
}

void Node::setContentSize(Size s) {
  contentSize_ = s;
  transformDirty_ = true;
}

void Node::setScale(float s) { setScale(s, s); }

void Node::setScale(float sx, float sy) {
  scaleX_ = sx;
  scaleY_ = sy;
  transformDirty_ = true;
}

void Node::setScaleX(float sx) { setScale(sx, scaleY_); }
void Node::setScaleY(float sy) { setScale(scaleX_, sy); }

void Node::setRotation(float degreesClockwise) {
  rotation_ = degreesClockwise;
  transformDirty_ = true;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
  ignoreAnchor_ = ignore;
  transformDirty_ = true;
}

// Builds the matrix so that the anchor point lands on the pivot. With content 100 by 50, anchor
// (0.5, 0.5), scale 2, no rotation and position (200, 100), anchorPx is (50, 25) and the
// translation is (100, 50). With the anchor ignored the pivot becomes (250, 125) and the
// translation (150, 75).
AffineTransform Node::nodeToParentTransform() const {
  if (!transformDirty_) return transform_;
  const Vec2 anchorPx(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
  float cs = 1, sn = 0;
  if (rotation_ != 0) {
    const float rad = degToRad(rotation_);
    cs = std::cos(rad);
    sn = std::sin(rad);
  }
  // Clockwise rotation in a y-up space, after scaling.
  AffineTransform t;
  // At 90 degrees and scale 1 this gives a = 0, b = -1, c = 1, d = 0, so the point (1, 0) turns to
  // (0, -1), which is clockwise with y up.
  t.a = cs * scaleX_;
  t.b = -sn * scaleX_;
  t.c = sn * scaleY_;
  t.d = cs * scaleY_;
  Vec2 pivot = ignoreAnchor_ ? position_ + anchorPx : position_;
  t.tx = pivot.x - (t.a * anchorPx.x + t.c * anchorPx.y);
  t.ty = pivot.y - (t.b * anchorPx.x + t.d * anchorPx.y);
  transform_ = t;
  transformDirty_ = false;
  return transform_;
}

AffineTransform Node::nodeToWorldTransform() const {
  AffineTransform t = nodeToParentTransform();
  // Each ancestor is multiplied on the left, so the node's own transform applies first and the
  // root's last.
  for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
  return t;
}

AffineTransform Node::worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const { return worldToNodeTransform().apply(worldPoint); }

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return nodeToWorldTransform().apply(nodePoint); }

Rect Node::getBoundingBox() const {
  return nodeToParentTransform().apply(Rect(0, 0, contentSize_.width, contentSize_.height));
}

bool Node::isVisibleInTree() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->visible_) return false;
  return true;
}

// --- actions ---------------------------------------------------------------------

Action* Node::runAction(Action* action) {
  if (!action) return nullptr;
  // The last argument is true for a node that is not running; the action then waits for onEnter to
  // resume this target.
  scheduler().addAction(action, this, !running_);
  return action;
}

void Node::stopAllActions() {
  if (Scheduler* s = Scheduler::current()) s->removeAllActionsFrom(this);
}

void Node::stopAction(Action* action) {
  if (Scheduler* s = Scheduler::current()) s->removeAction(action);
}

void Node::stopActionByTag(int tag) {
  if (Scheduler* s = Scheduler::current()) s->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
  Scheduler* s = Scheduler::current();
  return s ? s->getActionByTag(tag, this) : nullptr;
}

size_t Node::getNumberOfRunningActions() const {
  Scheduler* s = Scheduler::current();
  return s ? s->numberOfRunningActions(this) : 0;
}

// --- timers ----------------------------------------------------------------------

void Node::schedule(std::function<void(float)> fn, const TimerKey& key, float interval, unsigned repeat,
                    float delay) {
  scheduler().schedule(this, std::move(fn), key, interval, repeat, delay);
}

void Node::scheduleOnce(std::function<void(float)> fn, const TimerKey& key, float delay) {
  // A repeat of 0 means a single run, so the interval of 0 has no effect and only the delay
  // counts.
  scheduler().schedule(this, std::move(fn), key, 0, 0, delay);
}

void Node::unschedule(const TimerKey& key) {
  // The key carries its own target, so this acts on whichever node the key names, not necessarily
  // on this one.
  if (Scheduler* s = Scheduler::current()) s->unschedule(key);
}

bool Node::isScheduled(const TimerKey& key) const {
  Scheduler* s = Scheduler::current();
  return s && s->isScheduled(key);
}

void Node::unscheduleAllCallbacks() {
  if (Scheduler* s = Scheduler::current()) s->unscheduleAllFor(this);
}

void Node::scheduleUpdate(int priority) { scheduler().scheduleUpdate(this, priority); }

void Node::unscheduleUpdate() {
  if (Scheduler* s = Scheduler::current()) s->unscheduleUpdate(this);
}

void Node::update(float) {}

// --- lifecycle -------------------------------------------------------------------

void Node::onEnter() {
  // Set before the walk, so a child added by a callback enters at once through addChild. The
  // running_ test below then keeps a child that was removed and added again during the walk from
  // entering twice.
  running_ = true;
  scheduler().resumeTarget(this);
  for (auto& c : snapshot(children_))
    if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onEnterTransitionDidFinish() {
  for (auto& c : snapshot(children_))
    if (c->parent_ == this) c->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
  for (auto& c : snapshot(children_))
    if (c->parent_ == this) c->onExitTransitionDidStart();
}

void Node::onExit() {
  if (Scheduler* s = Scheduler::current()) s->pauseTarget(this);
  // Cleared before the children exit, so a child added from an exit callback is not entered into a
  // node that is leaving.
  running_ = false;
  for (auto& c : snapshot(children_))
    if (c->parent_ == this && c->running_) c->onExit();
}

// Drops the scheduled work for good, where onExit only pauses it. It does not touch running_, so
// detachChild calls it after the exit callbacks.
void Node::cleanup() {
  stopAllActions();
  unscheduleAllCallbacks();
  for (auto& c : snapshot(children_))
    if (c->parent_ == this) c->cleanup();
}

void Node::stopCallbacks() {
  if (Scheduler* s = Scheduler::current()) s->stopCallbacksOf(this);
  for (auto& c : snapshot(children_))
    if (c->parent_ == this) c->stopCallbacks();
}

// --- drawing ---------------------------------------------------------------------

void Node::draw(Renderer&, const AffineTransform&, float) {}

void Node::visit(Renderer& renderer, const AffineTransform& parentWorld, float parentOpacity) {
  if (!visible_) return;
  const AffineTransform world = parentWorld * nodeToParentTransform();
  // Opacity multiplies down the tree as a fraction: a node at 128 under a parent at 128 draws at
  // about 0.25.
  const float opacity = parentOpacity * (opacity_ / 255.0f);
  size_t i = 0;
  // Relies on children_ being sorted by z: children at -1, 0 and 2 draw as -1, this node's own
  // content, 0, 2. The walk uses the live list, not a snapshot, so drawing code must not add,
  // remove or reorder children.
  for (; i < children_.size() && children_[i]->z_ < 0; ++i) children_[i]->visit(renderer, world, opacity);
  draw(renderer, world, opacity);
  for (; i < children_.size(); ++i) children_[i]->visit(renderer, world, opacity);
}

}  // namespace reef
