// The software renderer: quads planned as they come (raster.h) and drawn
// when the frame ends (or is read), band of rows by band of rows (each
// band's pixels stay in the cache while every layer is blended in), bands
// side by side on the worker threads where the frame is large enough to pay
// for it. Into pixels of its own (off screen:
// screenshots, render targets) or someone else's (a window's). Engine-
// internal: nodes only see Renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/raster.h"
#include "engine/render/renderer.h"

namespace reef {

class SoftwareRenderer : public Renderer {
 public:
  /// Width x height pixels of its own over the design canvas; null (with a
  /// message) when they cannot be had.
  static std::unique_ptr<SoftwareRenderer> create(int width, int height, Size designSize);
  /// Bytes its own pixels take.
  static size_t bytesFor(int width, int height) { return size_t(width) * size_t(height) * 4; }

  void beginFrame(Color4B clear) override;
  /// Starts a frame that draws over what is already there.
  void beginFrameKeep();
  void drawQuad(Texture* texture, const Quad& quad) override;
  /// A quad of a picture made ready for software drawing (null: a plain colour).
  void drawPicture(std::shared_ptr<const SoftPicture> picture, const Quad& quad);
  void endFrame() override;
  bool readPixels(Image& out) override;
  Size outputSize() const override { return Size(float(target_.width), float(target_.height)); }
  void finish() override { flush(); }

  /// Draws into pixels someone else owns (premultiplied ARGB, or XRGB whose
  /// X is kept opaque), of that size, from now on; null: its own again.
  void drawInto(uint32_t* pixels, int width, int height, ptrdiff_t stridePixels);
  /// Draws what was given since the frame began (endFrame and readPixels do).
  void flush();
  const RasterTarget& target() const { return target_; }
  /// Threads drawing bands side by side at most (0, the default: as many
  /// as pay).
  void setThreads(unsigned threads) { threads_ = threads; }
  /// Quads drawn since beginFrame (diagnostics and tests).
  size_t quadsDrawn() const { return quads_; }
  /// Tiles since beginFrame that a later quad covered whole, opaque, so that
  /// the pictures before it were left out there (diagnostics and tests).
  size_t tilesHidden() const { return tilesHidden_; }
  /// Leaves out what later opaque quads cover (on by default); off only to
  /// compare.
  void setSkipHidden(bool on) { skipHidden_ = on; }

 private:
  SoftwareRenderer(Size designSize, int width, int height);
  void place(int width, int height);
  unsigned threadsFor() const;

  Size design_;
  std::vector<uint32_t> own_;
  int ownW_ = 0, ownH_ = 0;
  RasterTarget target_;
  CanvasMapping mapping_;
  std::vector<PlannedQuad> pending_;
  double pendingPixels_ = 0;
  unsigned threads_ = 0;
  size_t quads_ = 0;
  size_t tilesHidden_ = 0;
  bool skipHidden_ = true;
};

/// The premultiplied pixels of `target` as straight RGBA (into `out`'s own
/// memory when it is the size). Throws std::bad_alloc as allocation does.
void readTarget(const RasterTarget& target, Image& out);
/// One row of premultiplied pixels as straight RGBA bytes.
void unstraightenRow(const uint32_t* row, int width, uint8_t* rgba);

}  // namespace reef
