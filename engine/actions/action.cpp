// Base classes, interval actions and instant actions.
#include "engine/actions/action.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"

namespace reef {

namespace {
// Slack, in the same unit as the durations, that isDone() allows. With a duration of 0.5, an
// elapsed time of 0.4999995 already counts as finished, so rounding in the summed frame times does
// not cost an extra step.
constexpr double kDoneTolerance = 1e-6;

template <class T>
T* autoreleased(T* a) {
  // The create functions hand out their new action through here, so the reference from new is
  // given up to the autorelease mechanism and callers do not release it themselves.
  a->autorelease();
  return a;
}

// Brings an angle into the range above -180 up to and including 180. fmod keeps the sign, so both
// ends need a correction: 270 becomes -90, -270 becomes 90, and -180 becomes 180.
float normalizeDegrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}
}  // namespace

void Action::startWithTarget(Node* target) { target_ = target; }
// Clearing the target is why the update methods test target_ first: an update after stop() leaves
// the node alone.
void Action::stop() { target_ = nullptr; }

// --- ActionInterval / ActionInstant -----------------------------------------------

bool ActionInterval::initWithDuration(float d) {
  // A negative or NaN duration fails the comparison and becomes 0, which step() treats as finished
  // at once.
  duration_ = d > 0 ? d : 0;
  elapsed_ = 0;
  firstTick_ = true;
  return true;
}

// Rewinds the clock, so the same action object can be run again. Subclasses call this before they
// read their starting values from the node.
void ActionInterval::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  elapsed_ = 0;
  firstTick_ = true;
}

void ActionInterval::step(float dt) {
  firstTick_ = false;
  elapsed_ += dt;
  float t = 1;
  // A finished action keeps t at exactly 1, which the updates compare against to land on their end
  // value. The duration test keeps a zero duration out of the division.
  if (!isDone() && duration_ > 0) t = static_cast<float>(std::min(1.0, elapsed_ / duration_));
  update(t);
}

// With a zero duration this is true even before the first step; the end value is still applied
// only by step().
bool ActionInterval::isDone() const { return elapsed_ + kDoneTolerance >= duration_; }

void ActionInstant::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  done_ = false;
}

// The elapsed time is ignored: one step applies the whole effect, and starting the action again
// clears done_.
void ActionInstant::step(float) {
  update(1);
  done_ = true;
}

// --- MoveTo / MoveBy ---------------------------------------------------------------

MoveTo* MoveTo::create(float d, Vec2 to) {
  auto* a = new MoveTo();
  a->initWithDuration(d);
  a->to_ = to;
  return autoreleased(a);
}
// Copies the settings, not the progress; the clone reads its own start position when it is
// started.
MoveTo* MoveTo::clone() const { return create(duration_, to_); }
void MoveTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  from_ = t->getPosition();
  // Worked out at start rather than at creation, so the move begins wherever the node is by then.
  delta_ = to_ - from_;
}
void MoveTo::update(float t) {
  if (!target_) return;
  // Exactly 1 lands on the target; eases may pass beyond it on the way.
  target_->setPosition(t == 1 ? to_ : from_ + delta_ * t);
}

MoveBy* MoveBy::create(float d, Vec2 delta) {
  auto* a = new MoveBy();
  a->initWithDuration(d);
  a->delta_ = delta;
  return autoreleased(a);
}
MoveBy* MoveBy::clone() const { return create(duration_, delta_); }
MoveBy* MoveBy::reverse() const { return create(duration_, Vec2(-delta_.x, -delta_.y)); }
void MoveBy::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  start_ = previous_ = t->getPosition();
}
void MoveBy::update(float t) {
  if (!target_) return;
  // Stackable: whatever other actions moved the node since the last step is
  // kept, so a drift can run alongside a move.
  start_ += target_->getPosition() - previous_;
  // Must hold exactly what is written to the node, as the next update takes any difference as
  // foreign movement. With a delta of 100, t = 0.5 writes 50; if something else moves the node to
  // 53, start_ becomes 3 and t = 0.6 writes 63.
  previous_ = start_ + delta_ * t;
  target_->setPosition(previous_);
}

// --- ScaleTo / ScaleBy ---------------------------------------------------------------

ScaleTo* ScaleTo::create(float d, float s) { return create(d, s, s); }
ScaleTo* ScaleTo::create(float d, float sx, float sy) {
  auto* a = new ScaleTo();
  a->initWithDuration(d);
  a->endX_ = sx;
  a->endY_ = sy;
  return autoreleased(a);
}
ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }
void ScaleTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  startX_ = t->getScaleX();
  startY_ = t->getScaleY();
}
void ScaleTo::update(float t) {
  if (!target_) return;
  // Assigning the end values directly avoids the rounding error of the interpolation on the last
  // step.
  if (t == 1)
    target_->setScale(endX_, endY_);
  else
    target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

ScaleBy* ScaleBy::create(float d, float s) { return create(d, s, s); }
ScaleBy* ScaleBy::create(float d, float sx, float sy) {
  auto* a = new ScaleBy();
  a->initWithDuration(d);
  a->byX_ = sx;
  a->byY_ = sy;
  return autoreleased(a);
}
ScaleBy* ScaleBy::clone() const { return create(duration_, byX_, byY_); }
ScaleBy* ScaleBy::reverse() const {
  // Inverts each factor, so 2 becomes 0.5. A factor of 0 has no inverse and stays 0 instead of
  // dividing by zero.
  return create(duration_, byX_ != 0 ? 1 / byX_ : 0, byY_ != 0 ? 1 / byY_ : 0);
}
// The factors become absolute end values once the starting scale is known, and ScaleTo's
// interpolation does the rest: 0.5 scaled by 2 ends at 1.
void ScaleBy::startWithTarget(Node* t) {
  ScaleTo::startWithTarget(t);
  endX_ = startX_ * byX_;
  endY_ = startY_ * byY_;
}

// --- RotateTo / RotateBy ---------------------------------------------------------------

RotateTo* RotateTo::create(float d, float angle) {
  auto* a = new RotateTo();
  a->initWithDuration(d);
  a->to_ = angle;
  return autoreleased(a);
}
RotateTo* RotateTo::clone() const { return create(duration_, to_); }
void RotateTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  // The short way round: the turn is at most half a circle either way.
  start_ = t->getRotation();
  // From 350 to 10 the raw difference is -340, which becomes +20. The node then ends at 370, the
  // same direction as 10 but not the same number.
  delta_ = normalizeDegrees(to_ - start_);
}
void RotateTo::update(float t) {
  if (!target_) return;
  target_->setRotation(start_ + delta_ * t);
}

RotateBy* RotateBy::create(float d, float delta) {
  auto* a = new RotateBy();
  a->initWithDuration(d);
  a->delta_ = delta;
  return autoreleased(a);
}
RotateBy* RotateBy::clone() const { return create(duration_, delta_); }
RotateBy* RotateBy::reverse() const { return create(duration_, -delta_); }
// Unlike RotateTo, the delta is not normalized, so a turn of 720 makes two full circles.
void RotateBy::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  start_ = t->getRotation();
}
void RotateBy::update(float t) {
  if (!target_) return;
  target_->setRotation(start_ + delta_ * t);
}

// --- fades ---------------------------------------------------------------------------

FadeTo* FadeTo::create(float d, uint8_t opacity) {
  auto* a = new FadeTo();
  a->initWithDuration(d);
  a->to_ = opacity;
  return autoreleased(a);
}
FadeTo* FadeTo::clone() const { return create(duration_, to_); }
void FadeTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  from_ = t->getOpacity();
}
void FadeTo::update(float t) {
  if (!target_) return;
  // An eased t beyond 1 can overshoot: from 200 to 255 at t = 1.2 gives 266, which would wrap to
  // 10 in eight bits without the clamp.
  float v = std::clamp(from_ + (static_cast<float>(to_) - from_) * t, 0.0f, 255.0f);
  target_->setOpacity(t == 1 ? to_ : static_cast<uint8_t>(std::lround(v)));
}

FadeIn* FadeIn::create(float d) {
  auto* a = new FadeIn();
  a->initWithDuration(d);
  a->to_ = 255;
  return autoreleased(a);
}
// The end opacity is fixed by create(), so the duration is all a copy needs.
FadeIn* FadeIn::clone() const { return create(duration_); }

FadeOut* FadeOut::create(float d) {
  auto* a = new FadeOut();
  a->initWithDuration(d);
  a->to_ = 0;
  return autoreleased(a);
}
FadeOut* FadeOut::clone() const { return create(duration_); }

// --- jumps -----------------------------------------------------------------------------

JumpBy* JumpBy::create(float d, Vec2 delta, float height, int jumps) {
  auto* a = new JumpBy();
  a->initWithDuration(d);
  a->delta_ = delta;
  a->height_ = height;
  a->jumps_ = jumps;
  return autoreleased(a);
}
JumpBy* JumpBy::clone() const { return create(duration_, delta_, height_, jumps_); }
// Only the travel is negated; the height keeps its sign, so the way back arcs in the same
// direction.
JumpBy* JumpBy::reverse() const { return create(duration_, Vec2(-delta_.x, -delta_.y), height_, jumps_); }
void JumpBy::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  start_ = previous_ = t->getPosition();
}
void JumpBy::update(float t) {
  if (!target_) return;
  if (t == 1) {
    target_->setPosition(start_ + delta_);
    return;
  }
  // Each of the `jumps` arcs is a parabola of the given height.
  float frac = std::fmod(t * static_cast<float>(jumps_ > 0 ? jumps_ : 0), 1.0f);
  // The factor 4 makes the arc peak at height_, since frac * (1 - frac) is at most 0.25. With
  // height 40 and 2 jumps, t = 0.25 gives frac 0.5 and a rise of 40, on top of the steady travel.
  float y = height_ * 4 * frac * (1 - frac) + delta_.y * t;
  target_->setPosition(start_ + Vec2(delta_.x * t, y));
}

JumpTo* JumpTo::create(float d, Vec2 to, float height, int jumps) {
  auto* a = new JumpTo();
  a->initWithDuration(d);
  a->to_ = to;
  a->height_ = height;
  a->jumps_ = jumps;
  return autoreleased(a);
}
JumpTo* JumpTo::clone() const { return create(duration_, to_, height_, jumps_); }
void JumpTo::startWithTarget(Node* t) {
  JumpBy::startWithTarget(t);
  // Turns the absolute destination into the offset that JumpBy's update works with, so it has to
  // follow the base call that sets start_.
  delta_ = to_ - start_;
}

// --- DelayTime -----------------------------------------------------------------------------

DelayTime* DelayTime::create(float d) {
  auto* a = new DelayTime();
  a->initWithDuration(d);
  return autoreleased(a);
}
DelayTime* DelayTime::clone() const { return create(duration_); }
DelayTime* DelayTime::reverse() const { return create(duration_); }
// Nothing to apply; the waiting is just the elapsed time counted in step().
void DelayTime::update(float) {}

// --- instant actions -----------------------------------------------------------------------

Place* Place::create(Vec2 p) {
  auto* a = new Place();
  a->p_ = p;
  return autoreleased(a);
}
Place* Place::clone() const { return create(p_); }
void Place::update(float) {
  if (target_) target_->setPosition(p_);
}

Show* Show::create() { return autoreleased(new Show()); }
Show* Show::clone() const { return create(); }
void Show::update(float) {
  if (target_) target_->setVisible(true);
}

Hide* Hide::create() { return autoreleased(new Hide()); }
Hide* Hide::clone() const { return create(); }
void Hide::update(float) {
  if (target_) target_->setVisible(false);
}

CallFunc* CallFunc::create(std::function<void()> fn) {
  auto* a = new CallFunc();
  a->fn_ = std::move(fn);
  return autoreleased(a);
}
// The clone gets its own copy of the callable, but anything captured by pointer or reference is
// shared with the original.
CallFunc* CallFunc::clone() const { return create(fn_); }
void CallFunc::update(float) {
  if (!fn_) return;
  // The callback may stop this action (and release the last hold on it).
  RefPtr<CallFunc> keep(this);
  // The copy is what runs, so changes a callable makes to its own by-value captures are not
  // carried into the next run.
  std::function<void()> fn = fn_;
  fn();
}

}  // namespace reef
