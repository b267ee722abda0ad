// Frame animation on sprites, and progress on progress timers.
#include <cmath>

#include "engine/actions/action.h"
#include "engine/scene/progress_timer.h"
#include "engine/scene/sprite.h"

namespace reef {

Animate* Animate::create(const std::vector<std::string>& frameFiles, float delay, bool restoreOriginalFrame) {
  // The caller gets no reference of its own: autorelease hands ownership to the pool, so the
  // action must be retained by whoever runs or keeps it.
  auto* a = new Animate();
  a->frames_ = frameFiles;
  a->delay_ = delay;
  a->restore_ = restoreOriginalFrame;
  // Each picture gets a full delay, the last one included: 4 pictures at 0.25 s make 1 s, and the
  // last appears at 0.75 s.
  a->initWithDuration(delay * static_cast<float>(frameFiles.size()));
  a->autorelease();
  return a;
}

Animate* Animate::clone() const { return create(frames_, delay_, restore_); }

void Animate::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  auto* sprite = dynamic_cast<Sprite*>(t);
  // An empty name marks a target that is not a sprite, and stop then restores nothing.
  original_ = sprite ? sprite->getTextureFile() : "";
  shown_ = -1;
}

void Animate::stop() {
  // The restore needs target_, so it comes before the base stop, which clears it.
  if (restore_ && !original_.empty())
    if (auto* sprite = dynamic_cast<Sprite*>(target_)) sprite->setTexture(original_);
  ActionInterval::stop();
}

void Animate::update(float t) {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  if (!sprite || frames_.empty()) return;
  const int n = static_cast<int>(frames_.size());
  // Frame i shows from i * delay on; the last one stays at the end.
  int index = static_cast<int>(std::floor(static_cast<double>(t) * n + 1e-4));
  // With 4 frames, t = 0.5 gives index 2, while t = 1 gives 4 and is lowered to 3. The small term
  // added before the floor lets a t that rounding left just short of a boundary still reach its
  // frame.
  if (index >= n) index = n - 1;
  if (index < 0) index = 0;
  // The texture is set only when the picture changes. Since shown_ starts at -1, the first update
  // of a run sets one.
  if (index == shown_) return;
  shown_ = index;
  sprite->setTexture(frames_[static_cast<size_t>(index)]);
}

ProgressFromTo* ProgressFromTo::create(float d, float from, float to) {
  auto* a = new ProgressFromTo();
  a->initWithDuration(d);
  a->from_ = from;
  a->to_ = to;
  a->autorelease();
  return a;
}

ProgressFromTo* ProgressFromTo::clone() const { return create(duration_, from_, to_); }

void ProgressFromTo::update(float t) {
  // At t = 1 the end value is used as given, because the float formula could miss it by a rounding
  // error.
  if (auto* p = dynamic_cast<ProgressTimer*>(target_)) p->setPercentage(t == 1 ? to_ : from_ + (to_ - from_) * t);
}

ProgressTo* ProgressTo::create(float d, float to) {
  auto* a = new ProgressTo();
  a->initWithDuration(d);
  a->to_ = to;
  a->autorelease();
  return a;
}

ProgressTo* ProgressTo::clone() const { return create(duration_, to_); }

void ProgressTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  // The start is read here rather than in create, so inside a Sequence it continues from whatever
  // percentage the earlier actions left.
  if (auto* p = dynamic_cast<ProgressTimer*>(t)) from_ = p->getPercentage();
}

}  // namespace reef
