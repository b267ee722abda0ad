// The SDL2 renderer behind both backends (window and off-screen software
// surface). Engine-internal: nodes only see Renderer.
#pragma once

#include <unordered_set>
#include <vector>

#include "engine/render/png.h"
#include "engine/render/renderer.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace reef {

// One engine texture's uploads, one per renderer that drew it. Hung on
// Texture::backendHandle; released with the texture or forgotten by a renderer
// that goes away first.
struct TextureBackends {
  struct Entry {
    unsigned renderer = 0;
    SDL_Texture* texture = nullptr;
    unsigned version = 0;
    int width = 0, height = 0;  ///< Of the uploaded part.
    int trimX = 0, trimY = 0;   ///< Where the uploaded part sits in the picture.
    bool trimmed = false;       ///< Only the part holding visible pixels was uploaded.
    bool opaque = false;  ///< No transparent pixel in the uploaded picture.
    bool linear = false;  ///< Sampled linearly (else nearest).
  };
  std::vector<Entry> entries;
};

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

 private:
  SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, Size designSize, bool software);
  TextureBackends::Entry* upload(Texture* texture, TextureBackends* backends, TextureBackends::Entry* entry);
  void measureOutput();
  bool oneToOne() const { return outW_ == design_.width && outH_ == design_.height; }
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;  ///< Owned (the off-screen backend only).
  Size design_;
  bool software_ = false;
  bool opaqueUnblended_ = true;
  bool turnedAsGeometry_ = false;
  float outW_ = 0, outH_ = 0;  ///< Output pixels, measured when a frame begins.
  unsigned id_ = 0;
  size_t quads_ = 0;
  std::unordered_set<TextureBackends*> touched_;
};

}  // namespace reef
