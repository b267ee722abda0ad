// The drawing interface nodes talk to. Backends: our software renderer (off
// screen for headless screenshots and render targets, or in a window without
// a GPU), SDL2's accelerated renderer in a window, or none. Canvas
// coordinates are design units, origin at the bottom-left; the backend maps
// them to its pixels.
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
  /// What draws: "software" (ours), or the name of SDL's render driver.
  virtual std::string name() const { return "software"; }
  /// Waits until what was drawn so far is in the output (a GPU, or our
  /// bands of rows, may still be drawing when the calls return).
  virtual void finish() {}
};

/// Off-screen software renderer of width x height pixels over the design
/// canvas; null (with a message) when it cannot be made.
std::unique_ptr<Renderer> makeSoftwareRenderer(int width, int height, Size designSize);

/// How a window draws.
enum class WindowDrawing {
  kAutomatic,    ///< Accelerated where SDL has a renderer for a GPU, else software.
  kSoftware,     ///< Ours: the design canvas one to one, the finished frame stretched once to the window.
  kAccelerated,  ///< SDL's accelerated renderer at the window's own size, vsynced.
};
/// Renderer of an SDL window (SDL_Window*), drawing as `how` says (a render
/// driver named in SDL's hint is kept; "software" is ours); null when the
/// window cannot be drawn into that way.
std::unique_ptr<Renderer> makeWindowRenderer(void* sdlWindow, Size designSize,
                                             WindowDrawing how = WindowDrawing::kAutomatic);

/// Writes the renderer's current frame as PNG (atomically, without waiting
/// for the disk: screenshots).
bool saveFramePng(Renderer& renderer, const std::string& path);

}  // namespace reef
