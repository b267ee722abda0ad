// Pictures shown many times their size and sampled smoothly (the round
// fade's cover, up to 17 times its size). On screen such a picture is mostly
// one colour or nothing; only near its edges do neighbouring texels differ.
// Its blocks of texels are told apart once; a magnified straight copy is then
// cut into rectangles of output pixels that are filled with one colour, left
// alone (transparent), or sampled, instead of stretching the whole picture.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/math.h"

namespace reef {

class Image;

/// What each block of kBlock x kBlock texels shows when magnified smoothly:
/// the texels a sample inside it reads (the block and one texel around it)
/// are all transparent, all one colour, or neither.
class BlockMap {
 public:
  static constexpr int kBlock = 2;
  enum Kind : uint8_t { kClear, kSolid, kMixed };
  explicit BlockMap(const Image& image);
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  /// Neighbouring blocks of a row of the same kind (and colour, when solid).
  struct Run {
    int first = 0, last = 0;  ///< Blocks [first, last].
    Kind kind = kMixed;
    Color4B colour;  ///< Of a solid run.
  };
  /// The runs of block row `by`, left to right.
  const Run* rowBegin(int by) const { return runs_.data() + rowStart_[size_t(by)]; }
  const Run* rowEnd(int by) const { return runs_.data() + rowStart_[size_t(by) + 1]; }

 private:
  int columns_ = 0, rows_ = 0;
  std::vector<Run> runs_;
  std::vector<size_t> rowStart_;  ///< Where each row's runs begin in runs_ (one more at the end).
};

/// One axis of a straight copy: the centre of output pixel p shows the
/// texel coordinate origin + step * (p + 0.5) (step < 0: mirrored); the
/// source is the texels [srcFirst, srcLast), shown by the output pixels
/// [outFirst, outLast).
struct CopyAxis {
  double origin = 0, step = 1;
  int srcFirst = 0, srcLast = 0;
  int outFirst = 0, outLast = 0;
  /// The axis of a copy of texels [srcAt, srcAt + srcLength) onto output
  /// [dstAt, dstAt + dstLength) (mirrored or not) on an output of `out` pixels.
  static CopyAxis of(int srcAt, int srcLength, double dstAt, double dstLength, bool mirrored, int out);
  /// The texel column (row) output pixel p samples first, clamped to the source.
  int texelAt(int p) const;
};

/// A rectangle of output pixels [x0, x1) x [y0, y1) of a magnified copy: filled
/// with `colour` (solid), or sampled (mixed; its block columns' texels are
/// [tx0, tx1)). Transparent parts are left out.
struct Piece {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  BlockMap::Kind kind = BlockMap::kMixed;
  Color4B colour;
  int tx0 = 0, tx1 = 0;
};

/// The pieces of a magnified straight copy; neighbours of the same kind (and
/// colour) are joined, so a large plain area is one rectangle.
std::vector<Piece> magnifiedPieces(const BlockMap& blocks, const CopyAxis& x, const CopyAxis& y);

/// Samples `image` bilinearly where the copy puts it on the output pixels of
/// `piece`, as a smooth copy does (texels outside the source repeat its
/// edge), into `out` (ARGB8888, `pitch` bytes a row, the piece's top-left first).
void sampleMagnified(const Image& image, const CopyAxis& x, const CopyAxis& y, const Piece& piece, uint32_t* out,
                     int pitch);

}  // namespace reef
