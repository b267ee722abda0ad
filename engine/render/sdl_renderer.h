// SDL2's accelerated renderer in a window (a GPU, or WebGL in a browser),
// drawing at the window's own size. Engine-internal: nodes only see
// Renderer, hosts makeWindowRenderer.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "engine/render/backends.h"
#include "engine/render/renderer.h"

struct SDL_FRect;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace reef {

/// A picture's pixels uploaded into one renderer, with what drawing needs to
/// know of them.
struct SdlUpload : TextureBackends::Upload {
  ~SdlUpload() override;
  SDL_Texture* texture = nullptr;
  int pictureW = 0, pictureH = 0;  ///< The whole picture.
  int width = 0, height = 0;       ///< Of the uploaded part.
  int trimX = 0, trimY = 0;        ///< Where the uploaded part sits in the picture.
  bool opaque = false;             ///< No transparent pixel in the uploaded part.
  bool smooth = false;             ///< Sampled smoothly whatever the output's scale.
  bool linear = false;             ///< Sampled linearly now (else nearest).
  /// Of a picture sampled smoothly: its blocks, for copies many times its size.
  BlockIndex blocks;
  bool trimmed() const { return width != pictureW || height != pictureH; }
};

class SdlRenderer : public Renderer, public UploadKeeper {
 public:
  /// An accelerated renderer of `window`, vsynced; null (with SDL's error
  /// left for the caller) when there is none.
  static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window, Size designSize);
  ~SdlRenderer() override;

  void beginFrame(Color4B clear) override;
  void drawQuad(Texture* texture, const Quad& quad) override;
  void endFrame() override;
  /// The back buffer, valid between the last drawQuad and endFrame.
  bool readPixels(Image& out) override;
  Size outputSize() const override;
  int maxTextureSize() const override;
  std::string name() const override;
  void finish() override;

  /// Smooth pictures shown many times their size drawn as one quad instead of
  /// in pieces (off by default); only to compare the two.
  void setMagnifiedWhole(bool on) { magnifiedWhole_ = on; }
  /// Quads drawn since beginFrame (diagnostics and tests).
  size_t quadsDrawn() const { return quads_; }
  SDL_Renderer* sdl() const { return renderer_; }
  void forget(TextureBackends* backends) override;

 private:
  explicit SdlRenderer(SDL_Renderer* renderer, Size designSize);
  struct Placed;
  SdlUpload* uploadFor(Texture* texture);
  bool upload(const Image& image, bool smooth, SdlUpload& into, std::string& error);
  void drawUpload(SdlUpload* upload, const Quad& quad);
  bool place(SdlUpload* upload, const Quad& quad, Placed& p) const;
  void drawCopy(SdlUpload& upload, Placed& p);
  bool drawMagnified(SdlUpload& upload, const Placed& p);
  void drawTriangles(SdlUpload* upload, const Placed& p);

  SDL_Renderer* renderer_ = nullptr;
  Size design_;
  bool magnifiedWhole_ = false;
  float outW_ = 0, outH_ = 0;  ///< Output pixels, measured when a frame begins.
  unsigned id_ = 0;
  size_t quads_ = 0;
  std::unordered_set<TextureBackends*> touched_;
};

}  // namespace reef
