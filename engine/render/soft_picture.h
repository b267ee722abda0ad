// A picture in the software renderer's own form: premultiplied ARGB (the
// layout of a 32-bit 0xAARRGGBB word), only the part that holds visible
// pixels, and an index of its blocks that tells, for any rectangle of texels,
// whether it is all transparent, all one colour, all opaque, or none of these,
// so that drawing skips, fills or copies without blending whole areas at once.
// Made once (on any thread) and never changed after: renderers on several
// threads may read one at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace reef {

class Image;

/// What a rectangle of texels holds.
struct TexelKind {
  enum Kind : uint8_t { kClear, kSolid, kOpaque, kMixed };
  Kind kind = kMixed;
  uint32_t colour = 0;  ///< Of a solid one (premultiplied ARGB).
};

/// Blocks of texels told apart once, queried in constant time (sums over
/// the blocks of a rectangle).
class BlockIndex {
 public:
  BlockIndex() = default;
  /// Of premultiplied pixels (`stride` in pixels).
  BlockIndex(const uint32_t* pixels, int width, int height, int stride);
  /// Of the texels [x0, x1) x [y0, y1) (clipped to the picture; an empty
  /// rectangle is clear). Conservative: a rectangle that reaches into a block
  /// counts all of it.
  TexelKind of(int x0, int y0, int x1, int y1) const;
  int block() const { return block_; }

 private:
  long long sum(const std::vector<int>& table, int bx0, int by0, int bx1, int by1) const;
  int width_ = 0, height_ = 0, block_ = 1, columns_ = 0, rows_ = 0;
  // Summed over the blocks above and left of each corner ((columns + 1) x (rows + 1)):
  std::vector<int> visible_;    ///< Blocks with a texel that is not transparent.
  std::vector<int> unopaque_;   ///< Blocks with a texel that is not opaque.
  std::vector<int> uneven_;     ///< Blocks that are not one colour.
  std::vector<int> stepLeft_;   ///< Blocks of one colour other than their left neighbour's.
  std::vector<int> stepUp_;     ///< Blocks of one colour other than the one above.
  std::vector<uint32_t> colour_;  ///< Of each block of one colour.
};

struct SoftPicture {
  int pictureW = 0, pictureH = 0;  ///< The whole picture.
  int trimX = 0, trimY = 0;        ///< Where the kept part sits in the picture.
  int width = 0, height = 0;       ///< Of the kept part.
  int stride = 0;                  ///< Pixels a row.
  /// Premultiplied, rows top first, with a transparent texel all around.
  std::vector<uint32_t> pixels;
  bool opaque = false;             ///< No transparent texel in the kept part.
  bool smooth = false;             ///< Sampled smoothly wherever it is drawn.
  BlockIndex blocks;

  /// Texel (x, y) of the kept part (-1 and width, height: the border).
  const uint32_t* at(int x, int y) const {
    return pixels.data() + ptrdiff_t(y + 1) * ptrdiff_t(stride) + ptrdiff_t(x + 1);
  }
  /// Bytes held.
  size_t bytes() const { return pixels.size() * 4; }

  /// Made from straight RGBA pixels; mostly transparent pictures keep only
  /// the part with visible pixels (and a transparent texel around it).
  /// Null for a picture of no size. Throws std::bad_alloc as allocation does.
  static std::shared_ptr<const SoftPicture> make(const Image& image, bool smooth);
};

/// A rectangle of a picture, in texels.
struct PicturePart {
  int x = 0, y = 0, w = 0, h = 0;
};
/// The part of a picture that holds any visible pixel, with one transparent
/// texel around it (so that sampling fades its edge as over the whole
/// picture); the whole picture when that saves little.
PicturePart visiblePart(const Image& image);

/// Premultiplies one straight RGBA colour into ARGB.
uint32_t premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
/// a * b / 255, rounded (the blending's own rounding).
inline uint32_t mulUn8(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 0x80;
  return (t + (t >> 8)) >> 8;
}

}  // namespace reef
