// Easing curves wrapped around interval actions. Every curve maps 0 to 0 and
// 1 to 1 exactly, so eased actions end on their exact end value.
#include <cmath>

#include "engine/actions/action.h"

namespace reef {

namespace {
// With this value BackIn dips to about -0.1, near t = 0.42, before it rises to 1.
constexpr float kBackOvershoot = 1.70158f;

// Four arcs of one parabola. Since 2.75 squared is 7.5625, the first reaches 1 at t = 1 / 2.75;
// the others are shifted to meet at 1 too, with low points at 0.75, 0.9375 and 0.984375.
float bounceOut(float t) {
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}
}  // namespace

// Only the elastic curves use period, and 0 or less selects 0.3. The early returns pin the ends:
// ElasticOut's formula alone would give about 1.0005 at t = 1 with that period.
float EaseAction::apply(Curve curve, float t, float period) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const float p = period > 0 ? period : 0.3f;
  const float twoPi = 2 * kPi;
  switch (curve) {
    case Curve::ElasticIn: {
      const float s = p / 4;
      const float u = t - 1;
      return -std::pow(2.0f, 10 * u) * std::sin((u - s) * twoPi / p);
    }
    case Curve::ElasticOut: {
      // The quarter-period shift makes the sine -1 at t = 0, so the curve starts at 1 - 1 = 0
      // without a jump.
      const float s = p / 4;
      return std::pow(2.0f, -10 * t) * std::sin((t - s) * twoPi / p) + 1;
    }
    case Curve::ElasticInOut: {
      const float s = p / 4;
      const float u = 2 * t - 1;
      if (u < 0) return -0.5f * std::pow(2.0f, 10 * u) * std::sin((u - s) * twoPi / p);
      return std::pow(2.0f, -10 * u) * std::sin((u - s) * twoPi / p) * 0.5f + 1;
    }
    case Curve::BackIn: {
      const float s = kBackOvershoot;
      return t * t * ((s + 1) * t - s);
    }
    case Curve::BackOut: {
      const float s = kBackOvershoot;
      const float u = t - 1;
      return u * u * ((s + 1) * u + s) + 1;
    }
    case Curve::BackInOut: {
      // Each half of the curve is scaled by 1/2, so the overshoot is raised to about 2.595: the
      // dip of -0.2 becomes -0.1, the same as BackIn's.
      const float s = kBackOvershoot * 1.525f;
      float u = t * 2;
      if (u < 1) return (u * u * ((s + 1) * u - s)) / 2;
      u -= 2;
      return (u * u * ((s + 1) * u + s)) / 2 + 1;
    }
    case Curve::BounceIn:
      // BounceOut turned around in both time and value.
      return 1 - bounceOut(1 - t);
    case Curve::BounceOut:
      return bounceOut(t);
    case Curve::BounceInOut:
      if (t < 0.5f) return (1 - bounceOut(1 - 2 * t)) * 0.5f;
      return bounceOut(2 * t - 1) * 0.5f + 0.5f;
    case Curve::SineIn:
      return 1 - std::cos(t * kPi / 2);
    case Curve::SineOut:
      return std::sin(t * kPi / 2);
    case Curve::SineInOut:
      return -0.5f * (std::cos(kPi * t) - 1);
  }
  return t;
}

// Easing bends the progress, not the length, so the duration is the inner action's own.
EaseAction* EaseAction::create(Curve curve, ActionInterval* inner, float period) {
  if (!inner) return nullptr;
  auto* e = new EaseAction();
  inner->retain();
  e->inner_ = inner;
  e->curve_ = curve;
  e->period_ = period;
  e->initWithDuration(inner->getDuration());
  e->autorelease();
  return e;
}

EaseAction::~EaseAction() {
  if (inner_) inner_->release();
}

EaseAction* EaseAction::clone() const {
  return create(curve_, static_cast<ActionInterval*>(inner_->clone()), period_);
}

void EaseAction::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  inner_->startWithTarget(t);
}

void EaseAction::dropCallbacks() {
  if (inner_) inner_->dropCallbacks();
}

void EaseAction::stop() {
  inner_->stop();
  ActionInterval::stop();
}

void EaseAction::update(float t) {
  if (target_) inner_->update(apply(curve_, t, period_));
}

}  // namespace reef
