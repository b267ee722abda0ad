// Software drawing of quads: every affine quad (straight, turned, scaled,
// sheared, mirrored) by one path. A quad is planned once, as the mapping of
// each output pixel's centre back into the picture (16.16 fixed point), then
// drawn row band by row band (bands may be drawn on several threads):
//
// - an exact copy (texels land one to one on pixels: unscaled, straight or
//   turned by quarter turns, mirrored or not) takes each texel as it is;
// - any other copy is sampled bilinearly. A straight one covers the pixels
//   whose centres fall inside it and repeats its edge texels for the half
//   texel beyond; a turned or sheared one fades out over the half texel past
//   its edge (the texels around the picture count as transparent), so its
//   edges are smooth;
// - premultiplied "over" blending; opaque parts copied unblended; additive
//   quads add light.
//
// Each quad is cut into tiles of output pixels whose texels the picture's
// block index classifies: transparent tiles are skipped, tiles of one colour
// filled, opaque ones copied unblended. pixman draws what it draws fastest
// (straight copies, exact or scaled, untinted); our span kernels the rest.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/render/soft_picture.h"
#include "engine/render/spans.h"

namespace reef {

struct Quad;

/// Premultiplied ARGB pixels drawn into.
struct RasterTarget {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  ptrdiff_t stride = 0;  ///< Pixels a row.
  uint32_t* row(int y) const { return pixels + ptrdiff_t(y) * stride; }
};

/// How canvas units (y up) map to the target's pixels (y down).
struct CanvasMapping {
  float scaleX = 1, scaleY = 1;  ///< Pixels a canvas unit.
  float canvasHeight = 0;        ///< Of the canvas, in its units.
};

/// A quad ready to draw.
struct PlannedQuad {
  enum class Sampling : uint8_t { kExact, kBilinear };
  enum class Edge : uint8_t { kHard, kSoft };
  std::shared_ptr<const SoftPicture> picture;  ///< Null: a plain colour.
  Sampling sampling = Sampling::kExact;
  Edge edge = Edge::kHard;
  SpanOp op = SpanOp::kOver;
  /// A picture's texels are multiplied by it (0xffffffff: left as they are);
  /// a plain colour is this (premultiplied).
  uint32_t colour = 0xffffffffu;
  /// Output pixel (px, py) -> position in the sampled rectangle (16.16): the
  /// value at the pixel's centre is m[0] px + m[1] py + m[2] + centre[0].
  int32_t m[6] = {0, 0, 0, 0, 0, 0};
  int32_t centre[2] = {0, 0};
  /// The rectangle sampled, in the kept part of the picture (a plain colour:
  /// one unit square).
  int boundsX = 0, boundsY = 0, boundsW = 1, boundsH = 1;
  /// Output pixels that may change: [x0, x1) x [y0, y1).
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  SpanSource source() const;
};

/// Plans `quad` of `picture` (null: a plain colour) for a target of
/// `width` x `height` pixels; false when it draws nothing there.
bool planQuad(const Quad& quad, std::shared_ptr<const SoftPicture> picture, const CanvasMapping& mapping, int width,
              int height, PlannedQuad& out);

/// A plain colour over the whole target (clearing it).
PlannedQuad planClear(Color4B colour, int width, int height);

/// Tiles of a band of rows that later quads cover with opaque pixels: what
/// earlier quads would draw there is not seen.
struct HiddenTiles {
  int rowFrom = 0;           ///< The band's first row (a whole tile).
  int columns = 0;           ///< Tiles a row of them.
  const int* coveredBy = nullptr;  ///< Per tile: the last quad covering it whole, opaque; -1: none.
  int quad = 0;              ///< The quad being drawn: tiles covered by a later one are skipped.
  bool hides(int tileRow, int column) const { return coveredBy[size_t(tileRow) * size_t(columns) + size_t(column)] > quad; }
};

/// Draws the rows [rowFrom, rowTo) of `quad`; pictures leave out the tiles
/// `hidden` says later quads cover (null: none left out).
void drawPlanned(const RasterTarget& target, const PlannedQuad& quad, int rowFrom, int rowTo,
                 const HiddenTiles* hidden = nullptr);

/// For each tile of the rows [rowFrom, rowTo) (whole tiles from rowFrom on;
/// `columns` a row), the index of the last of `quads` covering it whole with
/// opaque pixels, or -1. True when any tile is covered.
bool opaqueCover(const PlannedQuad* quads, size_t count, int rowFrom, int rowTo, int width, int columns,
                 int* coveredBy);

/// True when `quad` covers every pixel of a width x height target with
/// opaque ones: what was drawn before it cannot be seen.
bool coversTarget(const PlannedQuad& quad, int width, int height);

/// The whole of `from` over the whole of `to` (opaque pixels), bilinearly,
/// edge texels repeated past the edge: a finished frame stretched once.
void stretchFrame(const RasterTarget& from, const RasterTarget& to);

/// pixman draws the copies it draws fastest (on by default where the build
/// has it); off only to compare our own kernels with it.
void setPixmanDrawing(bool on);

/// Tile side in output pixels; bands of rows are whole tiles.
inline constexpr int kTile = 32;

}  // namespace reef
