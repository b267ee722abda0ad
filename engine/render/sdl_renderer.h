// The SDL2 renderer behind both backends (window and off-screen software
// surface). Engine-internal: nodes only see Renderer.
#pragma once

#include <unordered_set>
#include <vector>

#include "engine/render/renderer.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace reef {

struct TextureBackends;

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
  /// Software: the surface, any time. Window: the back buffer, valid between
  /// the last drawQuad and endFrame.
  bool readPixels(Image& out) override;
  Size outputSize() const override;

  /// Opaque textures at full opacity are copied unblended (default on); off
  /// only to measure what it saves.
  void setOpaqueUnblended(bool on) { opaqueUnblended_ = on; }
  /// Quads drawn since beginFrame (diagnostics and tests).
  size_t quadsDrawn() const { return quads_; }
  SDL_Renderer* sdl() const { return renderer_; }
  /// The backend texture of `texture` for this renderer, uploaded on first
  /// use and again after its pixels changed. `opaque` (optional) tells
  /// whether the uploaded pixels have no transparency.
  SDL_Texture* textureFor(Texture* texture, bool* opaque = nullptr);
  /// Called by a texture's release hook.
  void forget(TextureBackends* backends);

 private:
  SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, Size designSize, bool software);
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;  ///< Owned (software backend only).
  Size design_;
  bool software_ = false;
  bool opaqueUnblended_ = true;
  unsigned id_ = 0;
  size_t quads_ = 0;
  std::unordered_set<TextureBackends*> touched_;
};

/// Encodes an RGBA image as PNG bytes.
bool encodePng(const Image& image, std::vector<unsigned char>& out);
/// Encodes and writes atomically; one message and false on failure.
bool writePng(const Image& image, const std::string& path);

}  // namespace reef
