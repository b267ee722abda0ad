// Progress timer of the bar type: shows the part of a sprite given by the
// percentage, growing from the midpoint along the bar change rate. Midpoint
// (0, y) with rate (1, 0) fills from the left edge; (x, 0) with (0, 1) from the
// bottom. Drawn clipped. The radial type is not clipped: the whole picture
// shows once the percentage is above 0.
#pragma once

#include "engine/scene/node.h"

namespace reef {

class Sprite;

class ProgressTimer : public Node {
 public:
  enum class Type { Radial, Bar };
  static ProgressTimer* create(Sprite* sprite);  ///< Null when sprite is null.
  ProgressTimer();
  ~ProgressTimer() override;
  bool initWithSprite(Sprite* sprite);

  void setType(Type t) { type_ = t; }
  Type getType() const { return type_; }
  void setMidpoint(Vec2 m) { midpoint_ = m; }
  Vec2 getMidpoint() const { return midpoint_; }
  void setBarChangeRate(Vec2 r) { rate_ = r; }
  Vec2 getBarChangeRate() const { return rate_; }
  void setPercentage(float p);  ///< Clamped to 0..100.
  float getPercentage() const { return percentage_; }
  Sprite* getSprite() const { return sprite_; }
  /// The visible part in the sprite's content space.
  Rect visibleRect() const;

  void draw(Renderer& renderer, const AffineTransform& world, float opacity) override;

 private:
  Sprite* sprite_ = nullptr;  ///< Retained, not a child.
  Type type_ = Type::Radial;
  Vec2 midpoint_{0.5f, 0.5f};
  Vec2 rate_{1, 1};
  float percentage_ = 0;
};

}  // namespace reef
