// Sprite: a textured quad. Its content size is the texture's size in design
// units (one pixel = one unit); the anchor starts at the centre (0.5, 0.5).
#pragma once

#include <string>

#include "engine/scene/node.h"

namespace reef {

class Texture;

class Sprite : public Node {
 public:
  /// Loads the picture by file name through the texture cache. Returns null
  /// (and logs "asset_missing" with the name) when it cannot be loaded.
  static Sprite* create(const std::string& file);
  static Sprite* createWithTexture(Texture* texture);
  Sprite();
  ~Sprite() override;
  bool initWithFile(const std::string& file);
  bool initWithTexture(Texture* texture);

  /// Swaps the picture, keeping position, scale, anchor and the rest. Content
  /// size follows the new texture. A file that cannot be loaded leaves the
  /// sprite as it was (one message).
  void setTexture(const std::string& file);
  void setTexture(Texture* texture);
  Texture* getTexture() const { return texture_; }
  /// Source file of the current texture ("" when made from a render target).
  const std::string& getTextureFile() const;

  void setFlipX(bool f) { flipX_ = f; }
  void setFlipY(bool f) { flipY_ = f; }
  bool isFlipX() const { return flipX_; }
  bool isFlipY() const { return flipY_; }

  void draw(Renderer& renderer, const AffineTransform& world, float opacity) override;

 private:
  Texture* texture_ = nullptr;  ///< Retained.
  bool flipX_ = false, flipY_ = false;
};

}  // namespace reef
