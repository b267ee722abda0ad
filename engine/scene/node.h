// Node: the element of the scene graph.
//
// Geometry: position in the parent's space (design units), anchor point as a
// fraction of the content size, scale per axis, rotation in degrees clockwise,
// opacity 0..255 (multiplied down the tree when drawn), visibility (an
// invisible node hides its subtree and is skipped by hit tests that check it).
// Children are drawn and visited in ascending z-order; equal z keeps the order
// of adding. A parent owns (retains) its children.
//
// Timers and actions belong to the node; they only run while the node is in the
// running scene (between onEnter and onExit) and are dropped when it is removed
// with cleanup or destroyed.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/ref.h"

namespace reef {

class Action;
class Renderer;
class Scene;

/// Identity of a scheduled callback: the same key again replaces the pending one.
struct TimerKey {
  const void* target = nullptr;
  std::string name;  ///< Bytes of a member-function pointer, or a caller-given name.
  bool operator==(const TimerKey& o) const { return target == o.target && name == o.name; }
};

/// Repeat count meaning "for ever".
constexpr unsigned kRepeatForever = 0xffffffffu;

/// Per-frame updates with at least this priority run after the skeletons and
/// particles of the frame have been updated (bone-following sprites use it).
constexpr int kLateUpdatePriority = 1000;

class Node : public Ref {
 public:
  static Node* create();  ///< Autoreleased, or null.
  Node();
  ~Node() override;
  virtual bool init();

  // --- tree -------------------------------------------------------------
  void addChild(Node* child);
  void addChild(Node* child, int z);
  void addChild(Node* child, int z, int tag);
  /// cleanup: also stop the child's actions and timers (recursively).
  void removeChild(Node* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeFromParent();
  void removeFromParentAndCleanup(bool cleanup);
  void removeAllChildren();
  Node* getChildByTag(int tag) const;
  const std::vector<Node*>& getChildren() const { return children_; }
  size_t getChildrenCount() const { return children_.size(); }
  Node* getParent() const { return parent_; }
  /// Changes z; the node moves behind its new z-peers (as if added last).
  void setLocalZOrder(int z);
  int getLocalZOrder() const { return z_; }
  void reorderChild(Node* child, int z) { if (child) child->setLocalZOrder(z); }
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }
  void setName(const std::string& name) { name_ = name; }
  const std::string& getName() const { return name_; }
  /// Children sorted for visiting (ascending z, then order of adding).
  std::vector<Node*> sortedChildren() const;
  /// Number of nodes in this subtree, this one included.
  size_t subtreeCount() const;

  // --- geometry ---------------------------------------------------------
  void setPosition(Vec2 p);
  void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  Vec2 getPosition() const { return position_; }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
  void setAnchorPoint(Vec2 a);
  Vec2 getAnchorPoint() const { return anchor_; }
  virtual void setContentSize(Size s);
  Size getContentSize() const { return contentSize_; }
  void setScale(float s);
  void setScale(float sx, float sy);
  void setScaleX(float sx);
  void setScaleY(float sy);
  float getScale() const { return scaleX_; }  ///< Horizontal scale (callers using uniform scales).
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  void setRotation(float degreesClockwise);
  float getRotation() const { return rotation_; }
  /// Layers and scenes ignore the anchor for position: position (0, 0) puts the
  /// lower-left corner at the parent's origin whatever the anchor, while scale
  /// and rotation still happen around the anchor.
  void setIgnoreAnchorPointForPosition(bool ignore);
  bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }
  /// Parent-space rectangle of the content after anchor, scale and rotation.
  /// Nodes that draw outside their content rectangle (skeletons) override it.
  virtual Rect getBoundingBox() const;
  AffineTransform nodeToParentTransform() const;  ///< Cached behind a dirty flag.
  AffineTransform nodeToWorldTransform() const;   ///< Up to the root (the scene).
  AffineTransform worldToNodeTransform() const;
  Vec2 convertToNodeSpace(Vec2 worldPoint) const;
  Vec2 convertToWorldSpace(Vec2 nodePoint) const;

  // --- appearance -------------------------------------------------------
  virtual void setVisible(bool v) { visible_ = v; }
  bool isVisible() const { return visible_; }
  /// True when this node and all its ancestors are visible.
  bool isVisibleInTree() const;
  virtual void setOpacity(uint8_t o) { opacity_ = o; }
  uint8_t getOpacity() const { return opacity_; }
  virtual void setColor(Color3B c) { color_ = c; }
  Color3B getColor() const { return color_; }

  // --- actions ----------------------------------------------------------
  /// Starts the action on this node (the node keeps it until it is done).
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  /// Running actions, counting one for a composite; a finished action no longer counts.
  size_t getNumberOfRunningActions() const;

  // --- timers -----------------------------------------------------------
  /// Runs fn every `interval` seconds (0 = every frame), `repeat` + 1 times in
  /// all (kRepeatForever for ever), the first time after `delay`. Scheduling
  /// the same key again replaces the pending timer.
  void schedule(std::function<void(float)> fn, const TimerKey& key, float interval,
                unsigned repeat, float delay);
  void scheduleOnce(std::function<void(float)> fn, const TimerKey& key, float delay);
  void unschedule(const TimerKey& key);
  bool isScheduled(const TimerKey& key) const;
  void unscheduleAllCallbacks();  ///< Timers and the per-frame update.

  /// Member-function forms: the key is the member pointer, so the same method
  /// scheduled again replaces its pending run.
  template <class T>
  void schedule(void (T::*fn)(float), float interval, unsigned repeat, float delay) {
    T* self = static_cast<T*>(this);
    schedule([self, fn](float dt) { (self->*fn)(dt); }, keyOf(fn), interval, repeat, delay);
  }
  template <class T>
  void schedule(void (T::*fn)(float), float interval) { schedule(fn, interval, kRepeatForever, 0.0f); }
  template <class T>
  void scheduleOnce(void (T::*fn)(float), float delay) {
    T* self = static_cast<T*>(this);
    scheduleOnce([self, fn](float dt) { (self->*fn)(dt); }, keyOf(fn), delay);
  }
  template <class T>
  void unschedule(void (T::*fn)(float)) { unschedule(keyOf(fn)); }
  template <class T>
  bool isScheduled(void (T::*fn)(float)) const { return isScheduled(keyOf(fn)); }

  /// Calls update(dt) every frame while running. Priority orders the updates
  /// (lower first); see kLateUpdatePriority.
  void scheduleUpdate(int priority = 0);
  void unscheduleUpdate();
  virtual void update(float dt);

  // --- lifecycle --------------------------------------------------------
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExitTransitionDidStart();
  virtual void onExit();
  /// Stops actions and timers of this node and its subtree.
  virtual void cleanup();
  /// Stops what could call back into the game from this subtree (timers and
  /// the callbacks inside running actions) while what only moves pictures
  /// (motion, frame animations, per-frame updates, skeletons, particles)
  /// goes on: a screen that is leaving stays alive under the transition.
  void stopCallbacks();
  bool isRunning() const { return running_; }

  // --- drawing ----------------------------------------------------------
  /// Draws this node's own content; `world` maps content space to the canvas.
  virtual void draw(Renderer& renderer, const AffineTransform& world, float opacity);
  /// Draws the subtree in z-order; an invisible node draws nothing.
  virtual void visit(Renderer& renderer, const AffineTransform& parentWorld, float parentOpacity);

  template <class F>
  TimerKey keyOf(F fn) const {
    TimerKey k;
    k.target = this;
    k.name.assign(sizeof(F), '\0');
    std::memcpy(k.name.data(), &fn, sizeof(F));
    return k;
  }

 protected:
  void markTransformDirty() { transformDirty_ = true; }

 private:
  friend class Scheduler;
  void setParent(Node* p) { parent_ = p; }
  void detachChild(Node* child, bool cleanup);

  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  int z_ = 0;
  unsigned arrival_ = 0;  ///< Order of adding among siblings, for equal z.
  unsigned nextArrival_ = 0;
  int tag_ = -1;
  std::string name_;
  Vec2 position_;
  Vec2 anchor_;
  Size contentSize_;
  float scaleX_ = 1, scaleY_ = 1;
  float rotation_ = 0;
  bool visible_ = true;
  uint8_t opacity_ = 255;
  Color3B color_;
  bool running_ = false;
  bool ignoreAnchor_ = false;
  mutable bool transformDirty_ = true;
  mutable AffineTransform transform_;
};

}  // namespace reef
