// Decoded images, textures and the texture cache. Images decode with SDL2_image
// even without a window, so sizes (and hit areas) are real headless too. Runs
// that draw nothing can defer the decoding of PNG pixels to their first use.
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
  bool hasTransparency() const;  ///< Any alpha below 255.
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
/// Its pixels need not stay in memory: a deferred picture decodes them on
/// first use, and a picture loaded from a file lets them go once a renderer
/// has its own copy (releasePixels), decoding the file again when something
/// asks for them. Sizes and opacity stay known throughout.
class Texture : public Ref {
 public:
  static Texture* createWithImage(Image image, const std::string& file = "");  ///< Not autoreleased.
  /// A picture of a known size whose pixels are decoded from `bytes` when first
  /// asked for. If they cannot be decoded then, that is reported once (message
  /// and "asset_missing") and the picture stays fully transparent. Not autoreleased.
  static Texture* createDeferred(std::vector<unsigned char> bytes, int width, int height,
                                 const std::string& file);
  ~Texture() override;
  int width() const { return pending_ ? pending_->width : image_.width(); }
  int height() const { return pending_ ? pending_->height : image_.height(); }
  Size contentSize() const { return Size(float(width()), float(height())); }
  const Image& image() const {
    decodePending();
    return image_;
  }
  const std::string& file() const { return file_; }
  bool opaque() const {  ///< No transparent pixel.
    if (!pending_ || pending_->opaqueKnown) return opaque_;
    decodePending();
    return opaque_;
  }
  /// False while the pixels of a deferred picture have never been decoded.
  bool decoded() const { return !pending_ || pending_->opaqueKnown; }
  /// True while the decoded pixels are in memory.
  bool hasPixels() const { return !pending_; }
  /// Decodes the pixels of those of `textures` that are not in memory, side
  /// by side on a few threads: the same pixels and reports (in the order
  /// given) as asking each for its pixels in turn. Duplicates are fine.
  static void decodeTogether(const std::vector<const Texture*>& textures);
  /// Drops the decoded pixels when they can be decoded again: the picture was
  /// loaded from a file by the cache and its pixels were not changed since.
  /// Otherwise (made from an image, or changed) nothing happens.
  void releasePixels();
  /// The decoded pixels for a holder of its own (one on another thread):
  /// handed over when the picture can decode them again (the texture lets
  /// them go, as releasePixels does), copied otherwise.
  Image takePixels();
  /// Sampled smoothly (linearly) whatever the output's scale: for pictures
  /// shown many times their size, whose edges would otherwise show as blocks.
  void setSmoothSampling(bool on) { smooth_ = on; }
  bool smoothSampling() const { return smooth_; }
  /// Backend handle (renderer-owned); dropped with the texture.
  void* backendHandle = nullptr;
  void (*backendRelease)(void*) = nullptr;
  /// Bumped when the pixels change (render targets), so backends re-upload.
  unsigned version = 0;
  Image& mutableImage() {
    decodePending();
    ++version;
    reloadable_ = false;  // no longer what the file holds
    return image_;
  }

 private:
  friend class TextureCache;
  struct Pending {
    std::vector<unsigned char> bytes;  ///< Empty: read the file again.
    int width = 0, height = 0;
    bool opaqueKnown = false;  ///< Decoded before (released pixels).
  };
  void decodePending() const {
    if (pending_) decodeNow();
  }
  void decodeNow() const;
  struct Decoding;
  Decoding startDecoding() const;
  void finishDecoding(Decoding& d) const;

  // Filled in on first use for a deferred or released picture, hence mutable.
  mutable Image image_;
  mutable bool opaque_ = true;
  mutable std::unique_ptr<Pending> pending_;
  std::string file_;
  mutable bool reloadable_ = false;  ///< Pixels are exactly what file_ decodes to.
  bool smooth_ = false;
};

/// Largest picture the renderer can hold when it gives no size of its own
/// (and the default before a renderer says): 8192 x 8192.
inline constexpr int kDefaultMaxTextureSide = 8192;
/// Largest picture decoded, in pixels, whatever its shape: 4096 x 4096 (64 MiB
/// of RGBA).
inline constexpr long long kMaxPicturePixels = 4096LL * 4096;

/// Most scans a JPEG may hold (a progressive one is decoded scan by scan).
inline constexpr int kMaxJpegScans = 100;
/// Most work one decode may take, in pixels times passes over them (a
/// progressive JPEG's scans): 16 passes over the largest picture.
inline constexpr long long kMaxPictureWork = 16 * kMaxPicturePixels;

/// Why the picture in `bytes` must not be decoded, read from its header (and
/// for a PNG its chunk lengths) before anything is allocated: "" when it is
/// within the limits. Refused: a format other than PNG, JPEG and BMP (whose
/// size cannot be known before decoding), a damaged header, a side over
/// `maxSide`, more than `maxPixels` pixels, a JPEG of more than kMaxJpegScans
/// scans or more than kMaxPictureWork pixels times scans, or a PNG with less compressed data
/// than that many pixels can possibly take (a cut or broken file).
std::string pictureHeaderProblem(const std::vector<unsigned char>& bytes, int maxSide,
                                 long long maxPixels = kMaxPicturePixels);

class TextureCache {
 public:
  static TextureCache& instance();
  /// Loads (or returns the cached) texture; null and an "asset_missing" event
  /// when it cannot be read or decoded.
  Texture* addImage(const std::string& file);
  Texture* find(const std::string& file) const;
  void removeAllTextures();  ///< Drops the cache's hold (and keep()s); textures in use live on.
  /// Drops the pictures nothing but the cache holds (what the screen that just
  /// went away used), except those kept; they load again when asked for.
  void removeUnusedTextures();
  /// Keeps a picture shown again and again on many screens (a transition's
  /// cover) loaded, and uploaded, through screen changes, until
  /// removeAllTextures.
  void keep(const std::string& file) { kept_.insert(file); }
  size_t size() const { return textures_.size(); }
  /// Off by default. When on, a PNG is loaded with the size its header gives
  /// and its pixels are decoded only when something reads them (a renderer, a
  /// render target, image() or opaque()); other formats, and PNGs whose header
  /// cannot be read, decode at once. For runs that draw little or nothing.
  void setDeferredDecoding(bool on) { deferred_ = on; }
  bool deferredDecoding() const { return deferred_; }
  /// The renderer's largest texture side (0: none given, kDefaultMaxTextureSide).
  /// Larger pictures are refused before they are decoded.
  void setMaxTextureSize(int side) { maxSide_ = side > 0 ? side : kDefaultMaxTextureSide; }
  int maxTextureSize() const { return maxSide_; }

 private:
  bool deferred_ = false;
  int maxSide_ = kDefaultMaxTextureSide;
  std::map<std::string, RefPtr<Texture>> textures_;
  /// Names that failed to load: reported once, until removeAllTextures.
  std::set<std::string> failed_;
  std::set<std::string> kept_;
};

}  // namespace reef
