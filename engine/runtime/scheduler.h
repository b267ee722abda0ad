// Timers and per-frame updates of nodes, and the action manager.
// Owned by the director; one frame's order: timers and per-frame updates (by
// priority, lower first, below kLateUpdatePriority), actions, skeletons,
// particles, then late per-frame updates.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/scene/node.h"

namespace reef {

class Action;
class SkeletonNode;
class ParticleSystem;

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();

  // Timers. A timer belongs to its target node; it is paused while the node is
  // not running and removed by Node::cleanup or the node's destruction.
  // Elapsed time is counted in double precision; a timer fires on the first
  // frame whose time reaches its due time (1e-6 s tolerance), at most once a
  // frame. repeat = R runs the callback R + 1 times.
  void schedule(Node* target, std::function<void(float)> fn, const TimerKey& key, float interval,
                unsigned repeat, float delay);
  void unschedule(const TimerKey& key);
  bool isScheduled(const TimerKey& key) const;
  void unscheduleAllFor(Node* target);
  /// What of `target` could call back into the game stops: its timers go and
  /// its running actions drop their callbacks. Its actions' motion, its
  /// per-frame update and its skeleton or particle stepping go on.
  void stopCallbacksOf(Node* target);
  void scheduleUpdate(Node* target, int priority);
  void unscheduleUpdate(Node* target);
  void pauseTarget(Node* target);
  void resumeTarget(Node* target);

  // Actions (the action manager).
  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  void removeAllActionsFrom(Node* target);
  void removeActionByTag(int tag, Node* target);
  Action* getActionByTag(int tag, const Node* target) const;
  size_t numberOfRunningActions(const Node* target) const;

  // Systems stepped in their own phases while running.
  void addSkeleton(SkeletonNode* node);
  void removeSkeleton(SkeletonNode* node);
  void addParticleSystem(ParticleSystem* node);
  void removeParticleSystem(ParticleSystem* node);

  /// Marks the start of a frame (the director calls it before dispatching
  /// input), so that timers and updates scheduled from then on start counting
  /// with the next frame. update() does it itself when it was not called.
  void beginFrame();
  /// One frame of dt seconds: all phases in order.
  void update(float dt);
  /// Drops every timer, update, action and registered system (director reset).
  void clear();

  /// The director's scheduler; null before it exists and after it is gone.
  static Scheduler* current();

  size_t timerCount() const;
  size_t timerCount(const Node* target) const;  ///< Pending timers of one node.
  size_t actionCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace reef
