// Off-screen render target: renders a node's subtree into an image of a given
// size (design units = pixels) and saves it as PNG in the app's writable
// directory, atomically (temp file, flush, rename).
#pragma once

#include <string>

#include "engine/scene/node.h"

namespace reef {

class Image;
class Renderer;
class Texture;

class RenderTarget : public Node {
 public:
  static RenderTarget* create(int width, int height);  ///< Null on failure.
  RenderTarget();
  ~RenderTarget() override;
  bool initWithSize(int width, int height);

  void clear(Color4B c);
  /// Draws `node` (with its subtree, its transform in its parent, up to the
  /// scene) into the target, on top of what is there.
  void render(Node* node);
  /// Saves under the writable directory. False (one message) when it cannot be
  /// written; a failed save leaves no partial file.
  bool saveToFile(const std::string& fileName);
  /// The pixels (RGBA, top row first).
  const Image& image() const;
  int width() const { return width_; }
  int height() const { return height_; }

  /// Shows the picture when the target itself is in a scene (anchor at the centre).
  void draw(Renderer& renderer, const AffineTransform& world, float opacity) override;

 private:
  int width_ = 0, height_ = 0;
  Image* image_ = nullptr;
  Renderer* renderer_ = nullptr;  ///< Owned software renderer over the picture.
  Texture* texture_ = nullptr;    ///< Owned; made on first draw, refreshed after renders.
};

}  // namespace reef
