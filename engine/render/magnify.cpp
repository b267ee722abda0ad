#include "engine/render/magnify.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/data/texture.h"

namespace reef {

namespace {

bool sameColour(Color4B a, Color4B b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

BlockMap::BlockMap(const Image& image) {
  const int w = image.width(), h = image.height();
  columns_ = (w + kBlock - 1) / kBlock;
  rows_ = (h + kBlock - 1) / kBlock;
  rowStart_.reserve(size_t(rows_) + 1);
  // What samples inside a block read: the block and the texel around it.
  // First along each texel row, per block column: one value throughout (or
  // not), transparent throughout (or not).
  struct Span {
    uint32_t value;
    bool same, clear;
  };
  std::vector<Span> spans(size_t(columns_) * size_t(h));
  const uint8_t* px = image.data();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = px + size_t(y) * size_t(w) * 4;
    for (int bx = 0; bx < columns_; ++bx) {
      const int x0 = std::max(0, bx * kBlock - 1), x1 = std::min(w, (bx + 1) * kBlock + 1);
      Span s{0, true, true};
      std::memcpy(&s.value, row + size_t(x0) * 4, 4);
      for (int x = x0; x < x1; ++x) {
        uint32_t texel = 0;
        std::memcpy(&texel, row + size_t(x) * 4, 4);
        s.same &= texel == s.value;
        s.clear &= row[size_t(x) * 4 + 3] == 0;
      }
      spans[size_t(y) * size_t(columns_) + size_t(bx)] = s;
    }
  }
  // Then down the rows of each block.
  for (int by = 0; by < rows_; ++by) {
    rowStart_.push_back(runs_.size());
    const int y0 = std::max(0, by * kBlock - 1), y1 = std::min(h, (by + 1) * kBlock + 1);
    for (int bx = 0; bx < columns_; ++bx) {
      const Span& top = spans[size_t(y0) * size_t(columns_) + size_t(bx)];
      bool same = true, clear = true;
      for (int y = y0; y < y1; ++y) {
        const Span& s = spans[size_t(y) * size_t(columns_) + size_t(bx)];
        same &= s.same && s.value == top.value;
        clear &= s.clear;
      }
      Run block{bx, bx, clear ? kClear : same ? kSolid : kMixed, Color4B{0, 0, 0, 0}};
      if (block.kind == kSolid) {
        uint8_t c[4];
        std::memcpy(c, &top.value, 4);
        block.colour = Color4B{c[0], c[1], c[2], c[3]};
      }
      if (runs_.size() > rowStart_.back() && runs_.back().kind == block.kind &&
          sameColour(runs_.back().colour, block.colour))
        runs_.back().last = bx;
      else
        runs_.push_back(block);
    }
  }
  rowStart_.push_back(runs_.size());
}

CopyAxis CopyAxis::of(int srcAt, int srcLength, double dstAt, double dstLength, bool mirrored, int out) {
  CopyAxis a;
  a.srcFirst = srcAt;
  a.srcLast = srcAt + srcLength;
  const double perPixel = double(srcLength) / dstLength;
  a.step = mirrored ? -perPixel : perPixel;
  a.origin = mirrored ? double(a.srcLast) + dstAt * perPixel : double(srcAt) - dstAt * perPixel;
  // The pixels whose centres lie on the copy.
  a.outFirst = std::clamp(int(std::ceil(dstAt - 0.5)), 0, out);
  a.outLast = std::clamp(int(std::ceil(dstAt + dstLength - 0.5)), 0, out);
  return a;
}

int CopyAxis::texelAt(int p) const {
  const double t = origin + step * (double(p) + 0.5);
  return std::clamp(int(std::floor(t)), srcFirst, srcLast - 1);
}

namespace {

// Along an axis: the output pixels [begin, end) that show each block of the
// visible ones [first, last] (blocks shown by no pixel are left empty).
struct Cells {
  int first = 0, last = -1;
  std::vector<int> begin, end;
  int beginOf(int block) const { return begin[size_t(block - first)]; }
  int endOf(int block) const { return end[size_t(block - first)]; }
};

Cells cellsOf(const CopyAxis& axis) {
  Cells c;
  if (axis.outFirst >= axis.outLast) return c;
  const int a = axis.texelAt(axis.outFirst) / BlockMap::kBlock, b = axis.texelAt(axis.outLast - 1) / BlockMap::kBlock;
  c.first = std::min(a, b);
  c.last = std::max(a, b);
  c.begin.assign(size_t(c.last - c.first + 1), 0);
  c.end.assign(c.begin.size(), 0);
  for (int p = axis.outFirst; p < axis.outLast; ++p) {
    const size_t at = size_t(axis.texelAt(p) / BlockMap::kBlock - c.first);
    if (c.begin[at] == c.end[at]) c.begin[at] = p;
    c.end[at] = p + 1;
  }
  return c;
}

// The texels of blocks [first, last] along an axis, within the source.
void blockTexels(const CopyAxis& axis, int first, int last, int& from, int& to) {
  from = std::max(axis.srcFirst, first * BlockMap::kBlock);
  to = std::min(axis.srcLast, (last + 1) * BlockMap::kBlock);
}

}  // namespace

std::vector<Piece> magnifiedPieces(const BlockMap& blocks, const CopyAxis& x, const CopyAxis& y) {
  const Cells columns = cellsOf(x), rows = cellsOf(y);
  std::vector<Piece> done, open, next;
  const bool mirroredX = x.step < 0;
  const int firstColumn = std::max(columns.first, 0), lastColumn = std::min(columns.last, blocks.columns() - 1);
  // Rows in output order (downwards), each a block row.
  const bool mirroredY = y.step < 0;
  for (int i = 0; i <= rows.last - rows.first; ++i) {
    const int by = mirroredY ? rows.last - i : rows.first + i;
    if (by < 0 || by >= blocks.rows() || rows.beginOf(by) == rows.endOf(by)) continue;
    next.clear();
    for (const BlockMap::Run* run = blocks.rowBegin(by); run != blocks.rowEnd(by); ++run) {
      const int first = std::max(run->first, firstColumn), last = std::min(run->last, lastColumn);
      if (run->kind == BlockMap::kClear || first > last) continue;
      Piece p;
      p.x0 = mirroredX ? columns.beginOf(last) : columns.beginOf(first);
      p.x1 = mirroredX ? columns.endOf(first) : columns.endOf(last);
      p.y0 = rows.beginOf(by);
      p.y1 = rows.endOf(by);
      if (p.x0 >= p.x1) continue;
      p.kind = run->kind;
      p.colour = run->colour;
      blockTexels(x, first, last, p.tx0, p.tx1);
      // A piece of the row above with the same columns and kind grows down.
      auto above = std::find_if(open.begin(), open.end(), [&p](const Piece& o) {
        return o.x0 == p.x0 && o.x1 == p.x1 && o.y1 == p.y0 && o.kind == p.kind && o.tx0 == p.tx0 &&
               o.tx1 == p.tx1 && sameColour(o.colour, p.colour);
      });
      if (above != open.end()) {
        above->y1 = p.y1;
        next.push_back(*above);
        open.erase(above);
      } else {
        next.push_back(p);
      }
    }
    done.insert(done.end(), open.begin(), open.end());
    std::swap(open, next);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

namespace {

// a + (b - a) * w / 256 for each of the four 8-bit channels of two pixels,
// two channels at a time in 16-bit lanes.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  const uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  return rb | ag << 8;
}

inline uint32_t argbAt(const uint8_t* rgba) {
  return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

struct Tap {
  int first, second;
  uint32_t weight;  ///< Of the second, 0..256.
};

// Where each output pixel of [from, to) samples along an axis, as a linear
// stretch does: between the two texels around its centre, clamped to the source.
std::vector<Tap> tapsOf(const CopyAxis& a, int from, int to) {
  std::vector<Tap> taps;
  taps.reserve(size_t(std::max(0, to - from)));
  for (int p = from; p < to; ++p) {
    const double at = a.origin + a.step * (double(p) + 0.5) - 0.5, below = std::floor(at);
    const int i = int(below);
    taps.push_back({std::clamp(i, a.srcFirst, a.srcLast - 1), std::clamp(i + 1, a.srcFirst, a.srcLast - 1),
                    uint32_t(std::lround((at - below) * 256))});
  }
  return taps;
}

}  // namespace

void sampleMagnified(const Image& image, const CopyAxis& x, const CopyAxis& y, const Piece& piece, uint32_t* out,
                     int pitch) {
  const std::vector<Tap> cols = tapsOf(x, piece.x0, piece.x1), rows = tapsOf(y, piece.y0, piece.y1);
  if (cols.empty() || rows.empty()) return;
  int lo = cols.front().first, hi = lo;
  for (const Tap& t : cols) lo = std::min(lo, t.first), hi = std::max(hi, t.second);
  // Each output row: the two texel rows mixed once per texel column, then
  // each pixel mixes two of those.
  std::vector<uint32_t> line(size_t(hi - lo + 1));
  const size_t stride = size_t(image.width()) * 4;
  const uint8_t* px = image.data();
  const Tap* previous = nullptr;
  for (size_t j = 0; j < rows.size(); ++j) {
    auto* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + j * size_t(pitch));
    const Tap& r = rows[j];
    if (previous && previous->first == r.first && previous->second == r.second && previous->weight == r.weight) {
      std::memcpy(dst, reinterpret_cast<uint8_t*>(dst) - pitch, cols.size() * 4);
      continue;
    }
    previous = &r;
    const uint8_t* top = px + size_t(r.first) * stride + size_t(lo) * 4;
    const uint8_t* bottom = px + size_t(r.second) * stride + size_t(lo) * 4;
    for (size_t t = 0; t < line.size(); ++t) line[t] = mix(argbAt(top + t * 4), argbAt(bottom + t * 4), r.weight);
    for (size_t i = 0; i < cols.size(); ++i)
      dst[i] = mix(line[size_t(cols[i].first - lo)], line[size_t(cols[i].second - lo)], cols[i].weight);
  }
}

}  // namespace reef
