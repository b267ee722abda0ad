// Actions: timed changes of a node, run with Node::runAction.
//
// Timing: an action started during a frame gets a first step of 0 s in that
// frame's action phase, then advances by each frame's dt; it is done on the
// first frame whose time reaches start + duration, and its end value is then
// exact. A finished action is removed from its node.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/ref.h"

namespace reef {

class Node;

class Action : public Ref {
 public:
  virtual ~Action() = default;
  /// A fresh copy that can run on another node.
  virtual Action* clone() const = 0;
  virtual void startWithTarget(Node* target);
  virtual void stop();
  /// Advances by dt seconds.
  virtual void step(float dt) = 0;
  virtual bool isDone() const = 0;
  /// From now on this action only moves pictures: the callbacks in it
  /// (CallFunc, also inside composites) do nothing when their time comes.
  virtual void dropCallbacks() {}
  Node* getTarget() const { return target_; }
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }

 protected:
  Node* target_ = nullptr;  ///< Not retained: the node owns its actions.
  int tag_ = -1;
};

/// An action with a duration; `update(t)` applies progress t in [0, 1].
class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }
  void setDuration(float d) { duration_ = d; }
  FiniteTimeAction* clone() const override = 0;
  virtual FiniteTimeAction* reverse() const { return nullptr; }
  virtual void update(float t) = 0;

 protected:
  float duration_ = 0;
};

/// Duration > 0 actions; the step turns elapsed time into progress.
class ActionInterval : public FiniteTimeAction {
 public:
  bool initWithDuration(float d);
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override;
  float getElapsed() const { return static_cast<float>(elapsed_); }

 protected:
  friend class RepeatForever;  // carries the exact overshoot into the next cycle
  double elapsed_ = 0;
  bool firstTick_ = true;
};

/// Zero-duration actions: they act on their first step.
class ActionInstant : public FiniteTimeAction {
 public:
  void step(float dt) override;
  bool isDone() const override { return done_; }
  void startWithTarget(Node* target) override;

 protected:
  bool done_ = false;
};

// --- interval actions ----------------------------------------------------
class MoveTo : public ActionInterval {
 public:
  static MoveTo* create(float d, Vec2 to);
  MoveTo* clone() const override;
  void startWithTarget(Node* t) override;
  void update(float t) override;
 protected:
  Vec2 to_, from_, delta_;
};
class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(float d, Vec2 delta);
  MoveBy* clone() const override;
  MoveBy* reverse() const override;
  void startWithTarget(Node* t) override;
  void update(float t) override;
 protected:
  Vec2 delta_, start_, previous_;
};
class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float d, float s);
  static ScaleTo* create(float d, float sx, float sy);
  ScaleTo* clone() const override;
  void startWithTarget(Node* t) override;
  void update(float t) override;
 protected:
  float endX_ = 1, endY_ = 1, startX_ = 1, startY_ = 1;
};
class ScaleBy : public ScaleTo {
 public:
  static ScaleBy* create(float d, float s);
  static ScaleBy* create(float d, float sx, float sy);
  ScaleBy* clone() const override;
  ScaleBy* reverse() const override;
  void startWithTarget(Node* t) override;
 protected:
  float byX_ = 1, byY_ = 1;
};
/// Degrees clockwise; RotateTo takes the shortest way (|delta| <= 180).
class RotateTo : public ActionInterval {
 public:
  static RotateTo* create(float d, float angle);
  RotateTo* clone() const override;
  void startWithTarget(Node* t) override;
  void update(float t) override;
 protected:
  float to_ = 0, start_ = 0, delta_ = 0;
};
class RotateBy : public ActionInterval {
 public:
  static RotateBy* create(float d, float delta);
  RotateBy* clone() const override;
  RotateBy* reverse() const override;
  void startWithTarget(Node* t) override;
  void update(float t) override;
 protected:
  float delta_ = 0, start_ = 0;
};
class FadeTo : public ActionInterval {
 public:
  static FadeTo* create(float d, uint8_t opacity);
  FadeTo* clone() const override;
  void startWithTarget(Node* t) override;
  void update(float t) override;
 protected:
  uint8_t to_ = 255, from_ = 255;
};
class FadeIn : public FadeTo {
 public:
  static FadeIn* create(float d);  ///< To 255.
  FadeIn* clone() const override;
};
class FadeOut : public FadeTo {
 public:
  static FadeOut* create(float d);  ///< To 0.
  FadeOut* clone() const override;
};
/// Parabolic jumps: `jumps` arcs of `height` while moving by `delta`.
class JumpBy : public ActionInterval {
 public:
  static JumpBy* create(float d, Vec2 delta, float height, int jumps);
  JumpBy* clone() const override;
  JumpBy* reverse() const override;
  void startWithTarget(Node* t) override;
  void update(float t) override;
 protected:
  Vec2 delta_, start_, previous_;
  float height_ = 0;
  int jumps_ = 1;
};
class JumpTo : public JumpBy {
 public:
  static JumpTo* create(float d, Vec2 to, float height, int jumps);
  JumpTo* clone() const override;
  void startWithTarget(Node* t) override;
 protected:
  Vec2 to_;
};
class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float d);
  DelayTime* clone() const override;
  DelayTime* reverse() const override;
  void update(float t) override;
};

// --- instant actions -----------------------------------------------------
class Place : public ActionInstant {
 public:
  static Place* create(Vec2 p);
  Place* clone() const override;
  void update(float t) override;
 private:
  Vec2 p_;
};
class Show : public ActionInstant {
 public:
  static Show* create();
  Show* clone() const override;
  void update(float t) override;
};
class Hide : public ActionInstant {
 public:
  static Hide* create();
  Hide* clone() const override;
  void update(float t) override;
};
class CallFunc : public ActionInstant {
 public:
  static CallFunc* create(std::function<void()> fn);
  CallFunc* clone() const override;
  void update(float t) override;
  void dropCallbacks() override { fn_ = nullptr; }
 private:
  std::function<void()> fn_;
};

// --- composites ----------------------------------------------------------
/// Runs the actions one after the other; duration is their sum.
class Sequence : public ActionInterval {
 public:
  static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
  static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
  ~Sequence() override;
  Sequence* clone() const override;
  void startWithTarget(Node* t) override;
  void stop() override;
  void dropCallbacks() override;
  void update(float t) override;
 private:
  std::vector<FiniteTimeAction*> actions_;  ///< Retained.
  std::vector<float> ends_;
  int current_ = -1;      ///< Started and not yet finished, or -1.
  size_t finished_ = 0;   ///< Actions finished in this run.
};
/// Runs the actions together; duration is the longest.
class Spawn : public ActionInterval {
 public:
  static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
  static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
  ~Spawn() override;
  Spawn* clone() const override;
  void startWithTarget(Node* t) override;
  void stop() override;
  void dropCallbacks() override;
  void update(float t) override;
 private:
  std::vector<FiniteTimeAction*> actions_;  ///< Retained.
  std::vector<bool> done_;
};
/// Runs the inner action `times` times in a row.
class Repeat : public ActionInterval {
 public:
  static Repeat* create(FiniteTimeAction* inner, unsigned times);
  ~Repeat() override;
  Repeat* clone() const override;
  void startWithTarget(Node* t) override;
  void stop() override;
  void dropCallbacks() override;
  void update(float t) override;
  bool isDone() const override;
 private:
  FiniteTimeAction* inner_ = nullptr;
  unsigned times_ = 1, total_ = 0;
};
/// Runs the inner action again and again; never done.
class RepeatForever : public Action {
 public:
  static RepeatForever* create(ActionInterval* inner);
  ~RepeatForever() override;
  RepeatForever* clone() const override;
  void startWithTarget(Node* t) override;
  void stop() override;
  void dropCallbacks() override;
  void step(float dt) override;
  bool isDone() const override { return false; }
 private:
  ActionInterval* inner_ = nullptr;
};

// --- eases ---------------------------------------------------------------
/// Wraps an interval action and reshapes its progress curve.
class EaseAction : public ActionInterval {
 public:
  enum class Curve {
    ElasticIn, ElasticOut, ElasticInOut,
    BackIn, BackOut, BackInOut,
    BounceIn, BounceOut, BounceInOut,
    SineIn, SineOut, SineInOut,
  };
  /// `period` is used by the elastic curves (default 0.3).
  static EaseAction* create(Curve curve, ActionInterval* inner, float period = 0.3f);
  ~EaseAction() override;
  EaseAction* clone() const override;
  void startWithTarget(Node* t) override;
  void stop() override;
  void dropCallbacks() override;
  void update(float t) override;
  static float apply(Curve curve, float t, float period = 0.3f);
 private:
  Curve curve_ = Curve::SineOut;
  float period_ = 0.3f;
  ActionInterval* inner_ = nullptr;
};
inline EaseAction* EaseElasticIn(ActionInterval* a, float p = 0.3f) { return EaseAction::create(EaseAction::Curve::ElasticIn, a, p); }
inline EaseAction* EaseElasticOut(ActionInterval* a, float p = 0.3f) { return EaseAction::create(EaseAction::Curve::ElasticOut, a, p); }
inline EaseAction* EaseElasticInOut(ActionInterval* a, float p = 0.3f) { return EaseAction::create(EaseAction::Curve::ElasticInOut, a, p); }
inline EaseAction* EaseBackIn(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::BackIn, a); }
inline EaseAction* EaseBackOut(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::BackOut, a); }
inline EaseAction* EaseBackInOut(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::BackInOut, a); }
inline EaseAction* EaseBounceIn(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::BounceIn, a); }
inline EaseAction* EaseBounceOut(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::BounceOut, a); }
inline EaseAction* EaseBounceInOut(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::BounceInOut, a); }
inline EaseAction* EaseSineIn(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::SineIn, a); }
inline EaseAction* EaseSineOut(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::SineOut, a); }
inline EaseAction* EaseSineInOut(ActionInterval* a) { return EaseAction::create(EaseAction::Curve::SineInOut, a); }

// --- frame animation and progress ----------------------------------------
/// Shows the pictures one after the other on a sprite, `delay` seconds each.
/// Pictures that cannot be loaded are skipped (one message each).
class Animate : public ActionInterval {
 public:
  static Animate* create(const std::vector<std::string>& frameFiles, float delay,
                         bool restoreOriginalFrame = false);
  Animate* clone() const override;
  void startWithTarget(Node* t) override;
  void stop() override;
  void update(float t) override;
  const std::vector<std::string>& frames() const { return frames_; }
 private:
  std::vector<std::string> frames_;
  float delay_ = 0;
  bool restore_ = false;
  std::string original_;
  int shown_ = -1;
};
/// Animates a ProgressTimer's percentage.
class ProgressFromTo : public ActionInterval {
 public:
  static ProgressFromTo* create(float d, float from, float to);
  ProgressFromTo* clone() const override;
  void update(float t) override;
 protected:
  float from_ = 0, to_ = 100;
};
class ProgressTo : public ProgressFromTo {
 public:
  static ProgressTo* create(float d, float to);  ///< From the current percentage.
  ProgressTo* clone() const override;
  void startWithTarget(Node* t) override;
};

}  // namespace reef
