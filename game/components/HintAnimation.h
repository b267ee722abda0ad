// The pulsing ring that shows where the child should act next.
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"

class HintAnimation : public reef::Layer {
 public:
  static HintAnimation* create();
  bool init() override;
  /// Shows the pulsing ring at `point` (this layer's space) after `delay` s.
  void RoundHint(reef::Vec2 point, float delay);
  void HideRoundHint();
  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;

  reef::Sprite* hintRing = nullptr;
  reef::Vec2 touchPoint;
};
