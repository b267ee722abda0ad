// Decoded images, textures and the texture cache. Images decode with SDL2_image
// even without a window, so sizes (and hit areas) are real headless too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/ref.h"

namespace reef {

/// RGBA8 pixels, top row first.
class Image {
 public:
  Image() = default;
  Image(int w, int h);
  int width() const { return w_; }
  int height() const { return h_; }
  uint8_t* data() { return px_.data(); }
  const uint8_t* data() const { return px_.data(); }
  Color4B pixel(int x, int y) const;  ///< x from the left, y from the top.
  void setPixel(int x, int y, Color4B c);
  bool hasTransparency() const;       ///< Any alpha below 255.
  bool empty() const { return px_.empty(); }
  /// Decodes PNG (or any SDL2_image format) bytes; false when undecodable.
  bool decode(const std::vector<unsigned char>& bytes);
  bool savePng(const std::string& path) const;  ///< Atomic write.
  static bool loadPng(const std::string& path, Image& out);

 private:
  int w_ = 0, h_ = 0;
  std::vector<uint8_t> px_;
};

/// A picture ready to draw. The renderer attaches its own backend handle.
class Texture : public Ref {
 public:
  static Texture* createWithImage(Image image, const std::string& file = "");  ///< Not autoreleased.
  ~Texture() override;
  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  Size contentSize() const { return Size(float(width()), float(height())); }
  const Image& image() const { return image_; }
  const std::string& file() const { return file_; }
  bool opaque() const { return opaque_; }  ///< No transparent pixel.
  /// Backend handle (renderer-owned); dropped with the texture.
  void* backendHandle = nullptr;
  void (*backendRelease)(void*) = nullptr;
  /// Bumped when the pixels change (render targets), so backends re-upload.
  unsigned version = 0;
  Image& mutableImage() { ++version; return image_; }

 private:
  Image image_;
  std::string file_;
  bool opaque_ = true;
};

class TextureCache {
 public:
  static TextureCache& instance();
  /// Loads (or returns the cached) texture; null and an "asset_missing" event
  /// when it cannot be read or decoded.
  Texture* addImage(const std::string& file);
  Texture* find(const std::string& file) const;
  void removeAllTextures();  ///< Drops the cache's hold; textures in use live on.
  size_t size() const { return textures_.size(); }

 private:
  std::map<std::string, RefPtr<Texture>> textures_;
  /// Names that failed to load: reported once, until removeAllTextures.
  std::set<std::string> failed_;
};

}  // namespace reef
