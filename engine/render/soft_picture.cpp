/*
 * Turns a straight RGBA image into the premultiplied form that software drawing reads, and builds
 * a block index over it. SoftPicture::make trims the image to its visible part, copies it inside a
 * border of zero texels and then indexes the finished pixels. The index keeps tables of running
 * sums, so BlockIndex::of classifies a rectangle from a few corner lookups, whatever its size.
 */
#include "engine/render/soft_picture.h"

#include <algorithm>

#include "engine/data/texture.h"

namespace reef {

// A transparent pixel becomes the zero word whatever its colour, so differing hidden colours
// cannot make a clear block look uneven. Example: (200, 100, 50, 128) gives 0x80643219.
uint32_t premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (a == 255) return 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  if (a == 0) return 0;
  return uint32_t(a) << 24 | mulUn8(r, a) << 16 | mulUn8(g, a) << 8 | mulUn8(b, a);
}

namespace {

// Blocks small enough that a picture has a few dozen across (a small picture
// shown many times its size needs fine ones), 16 texels at most.
int blockFor(int w, int h) {
  // Halves the block until the shorter side holds at least 16 blocks, stopping at 2. A 100 x 300
  // picture goes 16, 8, 4 and stays there, as 100 >= 64.
  int b = 16;
  while (b > 2 && std::min(w, h) < b * 16) b /= 2;
  return b;
}

// Works in place: the entries above and to the left are already sums when read. Row 0 and column 0
// must be zero on entry, which spares the edges a test.
void sumUp(std::vector<int>& t, int columns, int rows) {
  const int w = columns + 1;
  for (int y = 1; y <= rows; ++y)
    for (int x = 1; x <= columns; ++x)
      t[size_t(y * w + x)] += t[size_t((y - 1) * w + x)] + t[size_t(y * w + x - 1)] - t[size_t((y - 1) * w + x - 1)];
}

}  // namespace

BlockIndex::BlockIndex(const uint32_t* pixels, int width, int height, int stride)
    : width_(width), height_(height), block_(blockFor(width, height)) {
  columns_ = (width + block_ - 1) / block_;
  rows_ = (height + block_ - 1) / block_;
  const size_t corners = size_t(columns_ + 1) * size_t(rows_ + 1);
  for (auto* t : {&visible_, &unopaque_, &uneven_, &stepLeft_, &stepUp_}) t->assign(corners, 0);
  colour_.assign(size_t(columns_) * size_t(rows_), 0);
  std::vector<uint8_t> even(size_t(columns_) * size_t(rows_), 0);
  const int w = columns_ + 1;
  for (int by = 0; by < rows_; ++by)
    for (int bx = 0; bx < columns_; ++bx) {
      const int x0 = bx * block_, y0 = by * block_;
      const int x1 = std::min(width, x0 + block_), y1 = std::min(height, y0 + block_);
      const uint32_t first = pixels[size_t(y0) * size_t(stride) + size_t(x0)];
      // The OR of the alphas is zero only if every texel is transparent; the AND is 0xff only if
      // every texel is opaque.
      uint32_t any = 0, all = 0xffffffffu;
      bool same = true;
      for (int y = y0; y < y1; ++y) {
        const uint32_t* row = pixels + size_t(y) * size_t(stride);
        for (int x = x0; x < x1; ++x) {
          any |= row[x];
          all &= row[x];
          same = same && row[x] == first;
        }
      }
      // The summed tables have an extra leading row and column, hence the + 1; even and colour_
      // are indexed by plain block number.
      const size_t at = size_t((by + 1) * w + bx + 1), block = size_t(by * columns_ + bx);
      visible_[at] = any >> 24 != 0;
      unopaque_[at] = all >> 24 != 0xff;
      uneven_[at] = !same;
      even[block] = same;
      colour_[block] = first;
      // Also set when either block is uneven, so zero proves that both are the same single colour.
      // The scan order has the left and upper neighbours filled in by now.
      stepLeft_[at] = bx > 0 && !(same && even[block - 1] && colour_[block - 1] == first);
      stepUp_[at] = by > 0 && !(same && even[block - size_t(columns_)] && colour_[block - size_t(columns_)] == first);
    }
  for (auto* t : {&visible_, &unopaque_, &uneven_, &stepLeft_, &stepUp_}) sumUp(*t, columns_, rows_);
}

long long BlockIndex::sum(const std::vector<int>& t, int bx0, int by0, int bx1, int by1) const {
  // Blocks [bx0, bx1) x [by0, by1).
  const int w = columns_ + 1;
  return (long long)t[size_t(by1 * w + bx1)] - t[size_t(by0 * w + bx1)] - t[size_t(by1 * w + bx0)] +
         t[size_t(by0 * w + bx0)];
}

TexelKind BlockIndex::of(int x0, int y0, int x1, int y1) const {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width_), y1 = std::min(y1, height_);
  if (x0 >= x1 || y0 >= y1 || columns_ == 0) return {TexelKind::kClear, 0};
  // Rounds outwards to whole blocks: with blocks of 16, texels 10 to 32 (x1 = 33) take blocks 0 to
  // 2.
  const int bx0 = x0 / block_, by0 = y0 / block_, bx1 = (x1 - 1) / block_ + 1, by1 = (y1 - 1) / block_ + 1;
  if (sum(visible_, bx0, by0, bx1, by1) == 0) return {TexelKind::kClear, 0};
  // The first column's left steps and the first row's upper steps compare with blocks outside the
  // rectangle, so they are left out. Without steps inside, the first block's colour is everyone's.
  if (sum(uneven_, bx0, by0, bx1, by1) == 0 && sum(stepLeft_, bx0 + 1, by0, bx1, by1) == 0 &&
      sum(stepUp_, bx0, by0 + 1, bx1, by1) == 0)
    return {TexelKind::kSolid, colour_[size_t(by0 * columns_ + bx0)]};
  if (sum(unopaque_, bx0, by0, bx1, by1) == 0) return {TexelKind::kOpaque, 0};
  return {TexelKind::kMixed, 0};
}

PicturePart visiblePart(const Image& image) {
  const int w = image.width(), h = image.height();
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  const uint8_t* px = image.data();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = px + size_t(y) * size_t(w) * 4;
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
      if (row[x * 4 + 3]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) return PicturePart{0, 0, 1, 1};  // nothing visible: one transparent texel
  x0 = std::max(0, x0 - 1), y0 = std::max(0, y0 - 1);
  x1 = std::min(w - 1, x1 + 1), y1 = std::min(h - 1, y1 + 1);
  const PicturePart part{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  // Computed in double, so large areas cannot overflow. In a 100 x 100 picture, a 72 x 72 part
  // (5184) is kept, but an 88 x 88 one (7744) exceeds 7500 and gives the whole picture.
  if (double(part.w) * part.h > 0.75 * double(w) * h) return PicturePart{0, 0, w, h};
  return part;
}

std::shared_ptr<const SoftPicture> SoftPicture::make(const Image& image, bool smooth) {
  if (image.empty() || image.width() <= 0 || image.height() <= 0) return nullptr;
  auto p = std::make_shared<SoftPicture>();
  // Judged on the pixels now: they may have changed since the texture was made.
  p->opaque = !image.hasTransparency();
  p->smooth = smooth;
  const PicturePart part = p->opaque ? PicturePart{0, 0, image.width(), image.height()} : visiblePart(image);
  p->pictureW = image.width();
  p->pictureH = image.height();
  p->trimX = part.x;
  p->trimY = part.y;
  p->width = part.w;
  p->height = part.h;
  // A transparent texel all around, so that samples reaching past the edge
  // read transparency without a test.
  p->stride = part.w + 2;
  p->pixels.assign(size_t(p->stride) * size_t(part.h + 2), 0);
  for (int y = 0; y < part.h; ++y) {
    const uint8_t* from = image.data() + (size_t(part.y + y) * size_t(image.width()) + size_t(part.x)) * 4;
    // Skips the border row and the border column, leaving them zero.
    uint32_t* to = p->pixels.data() + size_t(y + 1) * size_t(p->stride) + 1;
    for (int x = 0; x < part.w; ++x, from += 4) to[x] = premultiplied(from[0], from[1], from[2], from[3]);
  }
  // Must follow the copy, since the index reads the pixels while it is built. It starts at texel
  // (0, 0), so the border is not counted.
  p->blocks = BlockIndex(p->at(0, 0), p->width, p->height, p->stride);
  return p;
}

}  // namespace reef
