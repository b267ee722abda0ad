/*
 * Gives a sprite its texture and turns it into one quad for the renderer. Both factories go
 * through an init method that ends in setTexture(Texture*), which swaps the held reference and
 * resizes the content. draw() later takes the picture from that texture and the drawn size from
 * the content size.
 */
#include "engine/scene/sprite.h"

#include "engine/data/texture.h"
#include "engine/render/renderer.h"

namespace reef {

Sprite* Sprite::create(const std::string& file) {
  Sprite* s = new Sprite();
  if (s->initWithFile(file)) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
  Sprite* s = new Sprite();
  if (s->initWithTexture(texture)) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

Sprite::Sprite() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

Sprite::~Sprite() {
  if (texture_) texture_->release();
}

bool Sprite::initWithFile(const std::string& file) {
  Texture* t = TextureCache::instance().addImage(file);
  if (!t) return false;  // the cache reported it
  return initWithTexture(t);
}

bool Sprite::initWithTexture(Texture* texture) {
  if (!texture || !Node::init()) return false;
  setTexture(texture);
  return true;
}

void Sprite::setTexture(const std::string& file) {
  if (Texture* t = TextureCache::instance().addImage(file)) setTexture(t);
}

void Sprite::setTexture(Texture* texture) {
  // Setting the current texture again changes nothing: the sprite still holds a single reference,
  // and a content size altered since is kept.
  if (!texture || texture == texture_) return;
  texture->retain();
  if (texture_) texture_->release();
  texture_ = texture;
  setContentSize(texture->contentSize());
}

const std::string& Sprite::getTextureFile() const {
  // A static string, because the function returns a reference that must stay valid when there is
  // no texture to ask.
  static const std::string kNone;
  return texture_ ? texture_->file() : kNone;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& world, float opacity) {
  if (!texture_ || opacity <= 0) return;
  Quad q;
  q.world = world;
  q.source = Rect(0, 0, static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
  q.width = getContentSize().width;
  q.height = getContentSize().height;
  q.flipX = flipX_;
  q.flipY = flipY_;
  q.color = getColor();
  q.opacity = opacity;
  renderer.drawQuad(texture_, q);
}

}  // namespace reef
