// The SDL2 renderer behind both backends (window and off-screen software
// surface). Engine-internal: nodes only see Renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/data/texture.h"
#include "engine/render/renderer.h"

struct SDL_FRect;
struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace reef {

class BlockMap;

/// A picture's pixels uploaded into one renderer, with what drawing needs to
/// know of them (nothing of the engine texture they came from).
struct Upload {
  SDL_Texture* texture = nullptr;
  int pictureW = 0, pictureH = 0;  ///< The whole picture.
  int width = 0, height = 0;       ///< Of the uploaded part.
  int trimX = 0, trimY = 0;        ///< Where the uploaded part sits in the picture.
  bool opaque = false;             ///< No transparent pixel in the uploaded picture.
  bool smooth = false;             ///< Sampled smoothly whatever the output's scale.
  bool linear = false;             ///< Sampled linearly now (else nearest).
  /// Of a picture sampled smoothly (uploaded whole): its blocks and its
  /// pixels, for copies many times its size.
  std::shared_ptr<const BlockMap> blocks;
  std::shared_ptr<const Image> pixels;
  /// Only the part holding visible pixels was uploaded.
  bool trimmed() const { return width != pictureW || height != pictureH; }
};

/// A picture made ready to upload into any renderer: the part of it that is
/// uploaded, in the renderers' pixel format, and what drawing it needs.
struct PreparedPicture {
  int pictureW = 0, pictureH = 0;  ///< The whole picture.
  int partX = 0, partY = 0, partW = 0, partH = 0;
  bool opaque = false, smooth = false;
  std::vector<uint8_t> pixels;  ///< The part's, rows top first.
  std::shared_ptr<const BlockMap> blocks;  ///< Of a picture sampled smoothly.
  std::shared_ptr<const Image> image;      ///< Of a picture sampled smoothly: its decoded pixels.
};

/// A picture's pixels as they were when shared with renderers working on
/// other threads (screenshots drawn beside the game); never changed.
class SharedPicture {
 public:
  SharedPicture(Image pixels, bool smooth, unsigned version)
      : smooth(smooth), version(version), pixels_(std::move(pixels)) {}
  /// Made once, by whichever renderer first needs it, on any thread; the
  /// decoded pixels go then.
  const PreparedPicture& prepared() const;
  const bool smooth;
  const unsigned version;  ///< The texture's when shared.

 private:
  mutable std::once_flag once_;
  mutable Image pixels_;
  mutable PreparedPicture prepared_;
};

// One engine texture's uploads, one per renderer that drew it, and its pixels
// as last shared. Hung on Texture::backendHandle; released with the texture
// or forgotten by a renderer that goes away first.
struct TextureBackends {
  struct Entry : Upload {
    unsigned renderer = 0;
    unsigned version = 0;
  };
  std::vector<Entry> entries;
  std::shared_ptr<const SharedPicture> shared;
};

/// The pixels of `texture` as they are now, for renderers of other threads:
/// shared once per version of them (the texture lets go of pixels it can
/// decode again); null for a picture of no size. Decodes them if need be.
std::shared_ptr<const SharedPicture> sharedPicture(Texture* texture);
/// True when `texture`'s pixels as they are now are shared already.
bool pictureShared(const Texture* texture);

class SdlRenderer : public Renderer {
 public:
  /// Software renderer on a new ARGB surface of width x height; null on failure.
  static std::unique_ptr<SdlRenderer> createSoftware(int width, int height, Size designSize);
  /// Renderer of a window; null on failure.
  static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window, Size designSize);
  ~SdlRenderer() override;

  void beginFrame(Color4B clear) override;
  /// Starts a frame that draws over what is already there.
  void beginFrameKeep();
  void drawQuad(Texture* texture, const Quad& quad) override;
  void endFrame() override;
  /// Off screen: the surface, any time. Window: the back buffer, valid between
  /// the last drawQuad and endFrame.
  bool readPixels(Image& out) override;
  Size outputSize() const override;
  int maxTextureSize() const override;

  /// Opaque textures at full opacity are copied unblended (default on); off
  /// only to measure what it saves.
  void setOpaqueUnblended(bool on) { opaqueUnblended_ = on; }
  /// Turned rectangles drawn as two triangles instead of a turned copy (off by
  /// default); only to compare the two.
  void setTurnedAsGeometry(bool on) { turnedAsGeometry_ = on; }
  /// Smoothly sampled pictures shown larger than they are stretched whole
  /// instead of in pieces (off by default); only to compare the two.
  void setMagnifiedWhole(bool on) { magnifiedWhole_ = on; }
  /// True for SDL's software renderer (off-screen, or a window without acceleration).
  bool software() const { return software_; }
  /// Quads drawn since beginFrame (diagnostics and tests).
  size_t quadsDrawn() const { return quads_; }
  SDL_Renderer* sdl() const { return renderer_; }
  /// The backend texture of `texture` for this renderer, uploaded on first
  /// use and again after its pixels changed. `opaque` (optional) tells
  /// whether the uploaded pixels have no transparency.
  SDL_Texture* textureFor(Texture* texture, bool* opaque = nullptr);
  /// The upload of `texture` (made or refreshed as textureFor does); null when none.
  const TextureBackends::Entry* uploadFor(Texture* texture);
  /// Called by a texture's release hook.
  void forget(TextureBackends* backends);

  /// Uploads `image` into `into` (reusing its texture when the size allows),
  /// a picture sampled smoothly or not. False (and `error`) on failure. With
  /// drawUpload and release, pictures can be drawn that are not engine
  /// textures of this thread (a renderer working for another one).
  bool upload(const Image& image, bool smooth, Upload& into, std::string& error);
  /// Uploads a prepared picture (several renderers may upload one).
  bool upload(const PreparedPicture& picture, Upload& into, std::string& error);
  /// Makes `image` ready to upload (sampled smoothly or not); any thread.
  static PreparedPicture prepare(const Image& image, bool smooth);
  /// Draws a quad of an upload of this renderer (null: a plain colour).
  void drawUpload(Upload* upload, const Quad& quad);
  void release(Upload& upload);

 private:
  SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, Size designSize, bool software);
  void measureOutput();
  TextureBackends::Entry* ownEntry(TextureBackends* backends) const;
  bool oneToOne() const { return outW_ == design_.width && outH_ == design_.height; }
  /// Draws a straight copy of a smoothly sampled picture shown larger than it
  /// is in pieces (plain areas filled, transparent ones skipped, the rest
  /// sampled); false when the copy is not such a one.
  bool drawMagnified(const Upload& upload, const SDL_Rect& src, const SDL_FRect& dst, int flip, int blend,
                     const unsigned char mod[4]);
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;  ///< Owned (the off-screen backend only).
  Size design_;
  bool software_ = false;
  bool opaqueUnblended_ = true;
  bool turnedAsGeometry_ = false;
  bool magnifiedWhole_ = false;
  SDL_Texture* scratch_ = nullptr;  ///< Software: sampled pieces of magnified pictures.
  int scratchW_ = 0, scratchH_ = 0;
  float outW_ = 0, outH_ = 0;  ///< Output pixels, measured when a frame begins.
  unsigned id_ = 0;
  size_t quads_ = 0;
  std::unordered_set<TextureBackends*> touched_;
};

}  // namespace reef
