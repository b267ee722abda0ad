/*
 * Plays short squash-and-stretch effects by running a scale sequence on the caller's node,
 * ignoring a null one. The methods return at once and stop no action already running, so
 * overlapping scale effects compete.
 */
#include "components/MyEffect.h"

#include "engine/actions/action.h"

using namespace reef;

// The scale targets are absolute (the ratios are 1 on the fixed canvas), so
// every effect ends at scale 1 whatever the sprite's scale was before.

void MyEffect::BouncingJelly(Node* sprite, float a, float b) {
  if (!sprite) return;
  std::vector<FiniteTimeAction*> steps;
  // Here b is a start delay. The steps after it take 5 * a, so a = 0.2 and b = 0.5 end after 1.5
  // s.
  if (b > 0) steps.push_back(DelayTime::create(b));
  steps.push_back(ScaleTo::create(a, 1.2f, 0.9f));
  steps.push_back(ScaleTo::create(a, 0.85f, 1.0f));
  steps.push_back(JumpBy::create(2 * a, Vec2(0, 0), 25, 1));
  steps.push_back(ScaleTo::create(a, 1.0f, 1.0f));
  sprite->runAction(Sequence::create(steps));
}

// Unlike in BouncingJelly, b is the squash time; a times the recovery, which overshoots full
// height before settling.
void MyEffect::SmartJelly(Node* sprite, float a, float b) {
  if (!sprite) return;
  sprite->runAction(Sequence::create({ScaleTo::create(b, 1.0f, 0.4f),
                                      EaseBackOut(ScaleTo::create(a, 1.0f, 1.0f))}));
}

void MyEffect::SimpleJelly(Node* sprite, float a, float /*b*/) {
  if (!sprite) return;
  sprite->runAction(Sequence::create({ScaleTo::create(a, 1.2f, 1.0f), ScaleTo::create(a, 1.0f, 1.2f),
                                      ScaleTo::create(a, 1.2f, 1.0f), ScaleTo::create(a, 1.0f, 1.2f),
                                      ScaleTo::create(a, 1.0f)}));
}

// Differs from SimpleJelly only in its first step, which grows both axes to 1.2.
void MyEffect::ShakingJelly(Node* sprite, float a, float /*b*/) {
  if (!sprite) return;
  sprite->runAction(Sequence::create({ScaleTo::create(a, 1.2f), ScaleTo::create(a, 1.0f, 1.2f),
                                      ScaleTo::create(a, 1.2f, 1.0f), ScaleTo::create(a, 1.0f, 1.2f),
                                      ScaleTo::create(a, 1.0f)}));
}
