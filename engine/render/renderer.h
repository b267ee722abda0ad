// The drawing interface nodes talk to. Backends: SDL2's renderer in a window,
// SDL2's software renderer on an off-screen surface (headless screenshots and
// render targets), or none. Canvas coordinates are design units, origin at the
// bottom-left; the backend maps them to its pixels.
#pragma once

#include <memory>
#include <string>

#include "engine/base/math.h"

namespace reef {

class Texture;
class Image;

struct Quad {
  AffineTransform world;   ///< Maps the quad's local space (0..w, 0..h) to the canvas.
  Rect source;             ///< Part of the texture in texture pixels (origin top-left).
  float width = 0, height = 0;
  bool flipX = false, flipY = false;
  Color3B color;
  float opacity = 1;       ///< 0..1.
  bool additive = false;   ///< Adds light (particles) instead of covering.
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void beginFrame(Color4B clear) = 0;
  virtual void drawQuad(Texture* texture, const Quad& quad) = 0;
  virtual void endFrame() = 0;
  /// Current frame's pixels (into `out`'s own memory when it is the size).
  virtual bool readPixels(Image& out) = 0;
  virtual Size outputSize() const = 0;
  /// Largest texture side the backend takes, in pixels (0: no limit known).
  virtual int maxTextureSize() const { return 0; }
};

/// Off-screen software renderer of width x height pixels over the design canvas.
std::unique_ptr<Renderer> makeSoftwareRenderer(int width, int height, Size designSize);
/// Renderer of an SDL window (SDL_Window*), accelerated when available, vsynced.
std::unique_ptr<Renderer> makeWindowRenderer(void* sdlWindow, Size designSize);

/// Writes the renderer's current frame as PNG (atomically, without waiting
/// for the disk: screenshots).
bool saveFramePng(Renderer& renderer, const std::string& path);

}  // namespace reef
