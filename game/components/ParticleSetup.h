// Sparkle bursts: a small one with a chime where a step succeeds, a large
// finishing one in the middle of the screen. Emitters stay as children.
#pragma once

#include "engine/scene/layer.h"

class ParticleSetup : public reef::Layer {
 public:
  static ParticleSetup* create();
  bool init() override;
  /// Stores the request and fires one burst after `delay` s (0 = next frame);
  /// a second call before it fires replaces the request.
  void ResetParticle(bool isFinal, reef::Vec2 point, float delay);
  void ResetTimer(float dt);
  void finalBurstDone(float dt);
  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;

  bool isFinalBurst = false;
  reef::Vec2 burstPoint;
  reef::Vec2 touchPoint;
};
