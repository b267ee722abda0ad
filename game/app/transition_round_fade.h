// The round fade: a centred picture shrinks from 17x to 1x over d/2, the scenes
// swap behind it, and it grows back to 17x over d/2.
#pragma once

#include "engine/base/math.h"
#include "engine/runtime/transition.h"

class TransitionRoundFade : public reef::TransitionScene {
 public:
  static TransitionRoundFade* create(float d, reef::Scene* scene);
  static TransitionRoundFade* create(float d, reef::Scene* scene, reef::Color3B color);
  void onEnter() override;
  void onExit() override;
  static constexpr int kCoverTag = static_cast<int>(0xFADEFADE);

 private:
  reef::Color3B color_;
};

/// Replaces the running scene through the round fade of 1.5 s.
void replaceWithRoundFade(reef::Scene* scene);
