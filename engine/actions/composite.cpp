// Sequence, Spawn, Repeat, RepeatForever.
//
// A composite stops working as soon as it is stopped from inside one of its
// own callbacks (its target is then cleared): the node may already be gone.
#include <algorithm>

#include "engine/actions/action.h"
#include "engine/scene/node.h"

namespace reef {

namespace {
// Slack in seconds. Progress arrives as a float, so the product with the duration can land a hair
// before a child's end. Without the slack that child would stay open until a later update.
constexpr double kReachTolerance = 1e-6;

// Null entries are skipped, so the result can be shorter than the input. Each kept action gains
// one reference, which the composite's destructor gives back.
std::vector<FiniteTimeAction*> retainAll(const std::vector<FiniteTimeAction*>& in) {
  std::vector<FiniteTimeAction*> out;
  for (FiniteTimeAction* a : in) {
    if (!a) continue;
    a->retain();
    out.push_back(a);
  }
  return out;
}

// Takes no reference of its own; the copies get theirs when create() passes them through
// retainAll().
std::vector<FiniteTimeAction*> cloneAll(const std::vector<FiniteTimeAction*>& in) {
  std::vector<FiniteTimeAction*> out;
  for (FiniteTimeAction* a : in) out.push_back(a->clone());
  return out;
}
}  // namespace

// --- Sequence -------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
  return create(std::vector<FiniteTimeAction*>(actions));
}

// ends_ holds running totals, one per child: durations 1, 2 and 0.5 give ends 1, 3 and 3.5, and
// the last total is the length of the whole sequence.
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
  auto* s = new Sequence();
  s->actions_ = retainAll(actions);
  float total = 0;
  for (FiniteTimeAction* a : s->actions_) {
    total += a->getDuration();
    s->ends_.push_back(total);
  }
  s->initWithDuration(total);
  s->autorelease();
  return s;
}

Sequence::~Sequence() {
  for (FiniteTimeAction* a : actions_) a->release();
}

Sequence* Sequence::clone() const { return create(cloneAll(actions_)); }

// No child starts here. update() starts each one when its turn comes, so a child begins from the
// state its predecessor left on the target.
void Sequence::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  current_ = -1;
  finished_ = 0;
}

void Sequence::dropCallbacks() {
  for (FiniteTimeAction* a : actions_) a->dropCallbacks();
}

// current_ is set only while a child is started and not yet stopped, so finished children and
// those still waiting are left alone.
void Sequence::stop() {
  if (current_ >= 0 && static_cast<size_t>(current_) < actions_.size()) actions_[current_]->stop();
  current_ = -1;
  ActionInterval::stop();
}

// Runs through every child whose end has been reached, then gives the open one its share. With
// durations 1 and 2 and t = 0.5, time is 1.5: the first child gets update(1) and is stopped, the
// second is started and gets (1.5 - 1) / 2 = 0.25. A long frame therefore still starts and
// finishes short or zero-length children in order.
void Sequence::update(float t) {
  const double time = static_cast<double>(t) * duration_;
  while (target_ && finished_ < actions_.size()) {
    FiniteTimeAction* a = actions_[finished_];
    const double start = finished_ ? ends_[finished_ - 1] : 0.0;
    const double end = ends_[finished_];
    if (current_ != static_cast<int>(finished_)) {
      current_ = static_cast<int>(finished_);
      a->startWithTarget(target_);
    }
    // At t = 1 all remaining children finish, whatever rounding has done to the running totals.
    if (t >= 1 || time + kReachTolerance >= end) {
      a->update(1);
      if (!target_) return;  // stopped by the action itself
      a->stop();
      // Cleared at once, so that a later stop() does not stop this child a second time.
      current_ = -1;
      ++finished_;
      continue;
    }
    const double d = end - start;
    a->update(d > 0 ? static_cast<float>((time - start) / d) : 1.0f);
    return;
  }
}

// --- Spawn ------------------------------------------------------------------------

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
  return create(std::vector<FiniteTimeAction*>(actions));
}

// Children run side by side, so the longest one sets the length: durations 1 and 3 give 3. An
// empty list gives 0.
Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
  auto* s = new Spawn();
  s->actions_ = retainAll(actions);
  float longest = 0;
  for (FiniteTimeAction* a : s->actions_) longest = std::max(longest, a->getDuration());
  s->initWithDuration(longest);
  s->done_.assign(s->actions_.size(), false);
  s->autorelease();
  return s;
}

Spawn::~Spawn() {
  for (FiniteTimeAction* a : actions_) a->release();
}

Spawn* Spawn::clone() const { return create(cloneAll(actions_)); }

void Spawn::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  done_.assign(actions_.size(), false);
  for (FiniteTimeAction* a : actions_) {
    // Starting a child may stop the whole spawn, and the remaining children must then not be
    // started.
    if (!target_) return;
    a->startWithTarget(t);
  }
}

void Spawn::dropCallbacks() {
  for (FiniteTimeAction* a : actions_) a->dropCallbacks();
}

// Children marked in done_ were already stopped by update() when they reached their own end.
void Spawn::stop() {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (!done_[i]) actions_[i]->stop();
  ActionInterval::stop();
}

// Each child is measured against its own duration. With durations 1 and 4 and t = 0.5, time is 2:
// the first child gets update(1) and is stopped, the second gets 2 / 4 = 0.5. The loop rechecks
// target_ because a child's update may stop the spawn.
void Spawn::update(float t) {
  const double time = static_cast<double>(t) * duration_;
  for (size_t i = 0; i < actions_.size() && target_; ++i) {
    if (done_[i]) continue;
    FiniteTimeAction* a = actions_[i];
    const double d = a->getDuration();
    if (t >= 1 || time + kReachTolerance >= d) {
      done_[i] = true;
      a->update(1);
      if (!target_) return;
      a->stop();
    } else {
      a->update(static_cast<float>(time / d));
    }
  }
}

// --- Repeat -----------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* inner, unsigned times) {
  if (!inner) return nullptr;
  auto* r = new Repeat();
  inner->retain();
  r->inner_ = inner;
  r->times_ = times;
  r->initWithDuration(inner->getDuration() * static_cast<float>(times));
  r->autorelease();
  return r;
}

Repeat::~Repeat() {
  if (inner_) inner_->release();
}

Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

// The first cycle starts here and later ones in update(). With times_ at 0 the inner action is
// never started, and stop() accordingly leaves it alone.
void Repeat::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  total_ = 0;
  if (times_ > 0) inner_->startWithTarget(t);
}

void Repeat::dropCallbacks() {
  if (inner_) inner_->dropCallbacks();
}

void Repeat::stop() {
  // Fewer cycles counted than asked for means one is still open; after the last one, update() has
  // already stopped the inner action.
  if (total_ < times_) inner_->stop();
  ActionInterval::stop();
}

// Closes each cycle whose end has passed, then updates the open one. With a 2 s inner action, 3
// times and t = 0.75, time is 4.5: two cycles are closed and the third gets (4.5 - 4) / 2 = 0.25.
// A zero-length inner action runs all its cycles in one call, which also keeps the division at the
// end from being reached with d = 0.
void Repeat::update(float t) {
  const double d = inner_->getDuration();
  const double time = static_cast<double>(t) * duration_;
  while (target_ && total_ < times_ && (t >= 1 || d <= 0 || time + kReachTolerance >= (total_ + 1) * d)) {
    inner_->update(1);
    if (!target_) return;
    inner_->stop();
    ++total_;
    if (total_ < times_) inner_->startWithTarget(target_);
  }
  if (target_ && total_ < times_) inner_->update(static_cast<float>((time - total_ * d) / d));
}

// The cycle count must agree as well, so the action does not count as done while a cycle is still
// open.
bool Repeat::isDone() const { return total_ >= times_ && ActionInterval::isDone(); }

// --- RepeatForever -----------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* inner) {
  if (!inner) return nullptr;
  auto* r = new RepeatForever();
  inner->retain();
  r->inner_ = inner;
  r->autorelease();
  return r;
}

RepeatForever::~RepeatForever() {
  if (inner_) inner_->release();
}

RepeatForever* RepeatForever::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }

void RepeatForever::startWithTarget(Node* t) {
  Action::startWithTarget(t);
  inner_->startWithTarget(t);
}

void RepeatForever::dropCallbacks() {
  if (inner_) inner_->dropCallbacks();
}

void RepeatForever::stop() {
  inner_->stop();
  Action::stop();
}

// Works in step() rather than update(), since there is no total duration to take a fraction of. If
// a 1 s inner action stands at 2.5 s, the first restart carries 1.5 s and gets update(1), the
// second carries 0.5 s and gets update(0.5). The guard caps restarts at 1000 per call, so a tiny
// duration cannot hold up the frame.
void RepeatForever::step(float dt) {
  inner_->step(dt);
  // A finished cycle restarts at once and the time past its end carries into
  // the next cycle, so cycles do not drift. A zero-length inner action runs
  // once per frame.
  for (int guard = 0; target_ && inner_->isDone() && guard < 1000; ++guard) {
    // Read before the restart, while elapsed_ still belongs to the finished cycle.
    const double over = inner_->elapsed_ - inner_->getDuration();
    inner_->startWithTarget(target_);
    if (inner_->getDuration() <= 0) break;
    // The new cycle already has time on its clock, so the next step must not treat it as a fresh
    // start.
    inner_->firstTick_ = false;
    inner_->elapsed_ = over > 0 ? over : 0;
    inner_->update(static_cast<float>(std::min(1.0, inner_->elapsed_ / inner_->getDuration())));
  }
}

}  // namespace reef
