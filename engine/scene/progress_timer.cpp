/*
 * Draws the part of a sprite's picture that a percentage selects, as one clipped quad. The sprite
 * is held only as a source of texture, size, colour, flips and opacity; it is not in the node
 * tree, so draw reads those from it each time. visibleRect turns percentage, midpoint and rate
 * into a rectangle in content space, and draw maps that rectangle to texture pixels. Setters just
 * store values, so a change shows at the next draw.
 */
#include "engine/scene/progress_timer.h"

#include <algorithm>

#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/scene/sprite.h"

namespace reef {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
  if (!sprite) return nullptr;
  ProgressTimer* p = new ProgressTimer();
  if (p->initWithSprite(sprite)) {
    p->autorelease();
    return p;
  }
  delete p;
  return nullptr;
}

ProgressTimer::ProgressTimer() = default;

ProgressTimer::~ProgressTimer() {
  if (sprite_) sprite_->release();
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
  if (!sprite || !Node::init()) return false;
  // Retained before the old one is released, so passing the sprite already held cannot drop its
  // last reference.
  sprite->retain();
  if (sprite_) sprite_->release();
  sprite_ = sprite;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(sprite->getContentSize());
  percentage_ = 0;
  return true;
}

void ProgressTimer::setPercentage(float p) { percentage_ = std::clamp(p, 0.0f, 100.0f); }

Rect ProgressTimer::visibleRect() const {
  if (!sprite_) return Rect();
  const Size size = sprite_->getContentSize();
  if (type_ == Type::Radial) {
    // Sweeps are not clipped: the whole picture shows once anything does.
    return percentage_ > 0 ? Rect(0, 0, size.width, size.height) : Rect(0, 0, 0, 0);
  }
  const float alpha = percentage_ / 100.0f;
  // Per axis: a rate of 0 keeps the whole extent, 1 shows `alpha` of it, growing
  // from the midpoint (0 = from the low edge, 1 = from the high edge).
  auto axis = [alpha](float extent, float rate, float mid, float& lo, float& len) {
    rate = std::clamp(rate, 0.0f, 1.0f);
    mid = std::clamp(mid, 0.0f, 1.0f);
    float fraction = (1 - rate) + rate * alpha;
    len = extent * fraction;
    // The hidden rest is split by mid. Extent 200, rate 1, mid 0.5 and 25 percent give len 50 and
    // lo 75, so the bar grows evenly both ways from the centre.
    lo = mid * (extent - len);
  };
  float x, w, y, h;
  axis(size.width, rate_.x, midpoint_.x, x, w);
  axis(size.height, rate_.y, midpoint_.y, y, h);
  return Rect(x, y, w, h);
}

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& world, float opacity) {
  if (!sprite_ || !sprite_->isVisible()) return;
  Texture* texture = sprite_->getTexture();
  if (!texture) return;
  const Rect vis = visibleRect();
  if (vis.size.width <= 0 || vis.size.height <= 0) return;
  const Size content = sprite_->getContentSize();
  const float tw = float(texture->width()), th = float(texture->height());
  const float kx = content.width > 0 ? tw / content.width : 1, ky = content.height > 0 ? th / content.height : 1;
  // Content space has y upwards; texture rows run downwards.
  float sx0 = vis.minX() * kx, sx1 = vis.maxX() * kx;
  // With content height 100, a texture 200 high and the lowest quarter visible (0 to 25), this
  // picks rows 150 to 200.
  float sy0 = (content.height - vis.maxY()) * ky, sy1 = (content.height - vis.minY()) * ky;
  // A flipped sprite shows its texture mirrored, so the range is mirrored too: 0 to 25 of 100
  // becomes 75 to 100.
  if (sprite_->isFlipX()) { float a = tw - sx1, b = tw - sx0; sx0 = a; sx1 = b; }
  if (sprite_->isFlipY()) { float a = th - sy1, b = th - sy0; sy0 = a; sy1 = b; }
  Quad q;
  AffineTransform offset;
  offset.tx = vis.minX();
  offset.ty = vis.minY();
  q.world = world * offset;
  q.width = vis.size.width;
  q.height = vis.size.height;
  q.source = Rect(sx0, sy0, sx1 - sx0, sy1 - sy0);
  q.flipX = sprite_->isFlipX();
  q.flipY = sprite_->isFlipY();
  q.color = sprite_->getColor();
  // The sprite is not a child, so its own opacity is not yet in the value passed down.
  q.opacity = opacity * (sprite_->getOpacity() / 255.0f);
  renderer.drawQuad(texture, q);
}

}  // namespace reef
