#include "engine/render/raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "engine/render/renderer.h"

#if TL_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace reef {

namespace {

constexpr int64_t kOne = 1 << 16, kHalf = 1 << 15;
// A picture squeezed by more than this many texels a pixel is a smear of a
// few pixels; leaving it out keeps every position well inside 32 bits.
constexpr double kMostTexelsPerPixel = 256;

// The least i with start + i * step >= lo (step > 0): estimated in double,
// then made exact.
int64_t firstAtLeast(int64_t start, int64_t step, int64_t lo) {
  int64_t i = int64_t(std::ceil(double(lo - start) / double(step)));
  while (start + (i - 1) * step >= lo) --i;
  while (start + i * step < lo) ++i;
  return i;
}

// Narrows [from, to) to the i with lo <= start + i * step < hi.
void narrow(int64_t start, int64_t step, int64_t lo, int64_t hi, int& from, int& to) {
  int64_t first, last;
  if (step == 0) {
    if (start >= lo && start < hi) return;
    to = from;
    return;
  }
  if (step > 0) {
    first = firstAtLeast(start, step, lo);
    last = firstAtLeast(start, step, hi);
  } else {
    // start + i step in [lo, hi) is -start + i (-step) in (-hi, -lo].
    first = firstAtLeast(-start, -step, -hi + 1);
    last = firstAtLeast(-start, -step, -lo + 1);
  }
  from = int(std::clamp<int64_t>(first, from, to));
  to = int(std::clamp<int64_t>(last, from, to));
}

struct Affine {  // x' = a x + c y + tx, y' = b x + d y + ty, in doubles
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Affine then(const Affine& o) const {  // o after this
    return {o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx,
            o.b * tx + o.d * ty + o.ty};
  }
  double det() const { return a * d - b * c; }
  Affine inverse() const {
    const double k = 1 / det();
    return {d * k, -b * k, -c * k, a * k, (c * ty - d * tx) * k, (b * tx - a * ty) * k};
  }
  void apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + tx;
    oy = b * x + d * y + ty;
  }
};

uint8_t toByte(float v) { return uint8_t(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

bool fitsFixed(double v) { return std::isfinite(v) && std::fabs(v) < 2.0e9; }

// Sets the mapping from `inverse` (pixel -> sampled rectangle, in texels);
// false when it does not fit in fixed point.
bool setMapping(PlannedQuad& q, const Affine& inv) {
  const double e[6] = {inv.a * kOne, inv.c * kOne, inv.tx * kOne, inv.b * kOne, inv.d * kOne, inv.ty * kOne};
  for (int i = 0; i < 6; ++i) {
    if (!fitsFixed(e[i])) return false;
    q.m[i] = int32_t(std::llround(e[i]));
  }
  // The value at a pixel's centre (x + 1/2, y + 1/2): the half pixel's part
  // rounded once, as pixman's transform does.
  q.centre[0] = int32_t((int64_t(q.m[0]) * kHalf + int64_t(q.m[1]) * kHalf + kHalf) >> 16);
  q.centre[1] = int32_t((int64_t(q.m[3]) * kHalf + int64_t(q.m[4]) * kHalf + kHalf) >> 16);
  return std::fabs(inv.a) < kMostTexelsPerPixel && std::fabs(inv.b) < kMostTexelsPerPixel &&
         std::fabs(inv.c) < kMostTexelsPerPixel && std::fabs(inv.d) < kMostTexelsPerPixel;
}

// Output pixels touched by the rectangle [rx0, rx1) x [ry0, ry1) of the
// sampled space under `fwd`, one pixel around, within the target.
bool setBox(PlannedQuad& q, const Affine& fwd, double rx0, double ry0, double rx1, double ry1, int width, int height) {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const auto& [x, y] : {std::pair{rx0, ry0}, {rx1, ry0}, {rx0, ry1}, {rx1, ry1}}) {
    double ox, oy;
    fwd.apply(x, y, ox, oy);
    minX = std::min(minX, ox), maxX = std::max(maxX, ox);
    minY = std::min(minY, oy), maxY = std::max(maxY, oy);
  }
  if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY))) return false;
  q.x0 = int(std::clamp(std::floor(minX) - 1, 0.0, double(width)));
  q.y0 = int(std::clamp(std::floor(minY) - 1, 0.0, double(height)));
  q.x1 = int(std::clamp(std::ceil(maxX) + 1, 0.0, double(width)));
  q.y1 = int(std::clamp(std::ceil(maxY) + 1, 0.0, double(height)));
  return q.x0 < q.x1 && q.y0 < q.y1;
}

// A value within `tolerance` of `target` over `extent` (pixels across).
bool close(double v, double target, double extent) { return std::fabs(v - target) * extent < 0.25; }

}  // namespace

SpanSource PlannedQuad::source() const {
  SpanSource s;
  if (!picture) return s;
  s.origin = picture->at(boundsX, boundsY);
  s.stride = picture->stride;
  s.width = boundsW;
  s.height = boundsH;
  return s;
}

PlannedQuad planClear(Color4B c, int width, int height) {
  PlannedQuad q;
  q.op = SpanOp::kCopy;
  q.colour = premultiplied(c.r, c.g, c.b, c.a);
  q.m[0] = 0, q.m[4] = 0;
  q.centre[0] = q.centre[1] = int32_t(kHalf);  // every pixel inside the unit square
  q.x1 = width;
  q.y1 = height;
  return q;
}

bool planQuad(const Quad& quad, std::shared_ptr<const SoftPicture> picture, const CanvasMapping& map, int width,
              int height, PlannedQuad& q) {
  if (!(quad.width > 0 && quad.height > 0 && quad.opacity > 0) || !std::isfinite(quad.opacity)) return false;
  q = PlannedQuad();
  const uint8_t alpha = toByte(quad.opacity);
  // Local quad space (0..w x 0..h, y up) to output pixels (y down).
  const AffineTransform& w = quad.world;
  const Affine toCanvas{w.a, w.b, w.c, w.d, w.tx, w.ty};
  const Affine toPixels{map.scaleX, 0, 0, -map.scaleY, 0, map.canvasHeight * map.scaleY};
  const Affine localToPixels = toCanvas.then(toPixels);

  if (!picture) {
    // A plain colour: its local rectangle as a rectangle of about one unit a
    // pixel, so that its edges are placed to a small part of a pixel.
    q.op = quad.additive ? SpanOp::kAdd : alpha == 255 ? SpanOp::kCopy : SpanOp::kOver;
    q.colour = premultiplied(quad.color.r, quad.color.g, quad.color.b, alpha);
    const double across = std::hypot(localToPixels.a, localToPixels.b) * quad.width;
    const double up = std::hypot(localToPixels.c, localToPixels.d) * quad.height;
    if (!(across >= 1e-3 && up >= 1e-3)) return false;
    q.boundsW = int(std::clamp(std::ceil(across), 1.0, 16384.0));
    q.boundsH = int(std::clamp(std::ceil(up), 1.0, 16384.0));
    const Affine unitsToLocal{quad.width / q.boundsW, 0, 0, quad.height / q.boundsH, 0, 0};
    const Affine fwd = unitsToLocal.then(localToPixels);
    if (!std::isfinite(fwd.det()) || std::fabs(fwd.det()) < 1e-9 || !setMapping(q, fwd.inverse())) return false;
    return setBox(q, fwd, 0, 0, q.boundsW, q.boundsH, width, height);
  }

  // The source rectangle (whole texels of the picture), and the part of it
  // the picture kept.
  const SoftPicture& p = *picture;
  Rect src = quad.source;
  if (src.size.width <= 0 || src.size.height <= 0) src = Rect(0, 0, float(p.pictureW), float(p.pictureH));
  const int sx0 = int(std::lround(src.origin.x)), sy0 = int(std::lround(src.origin.y));
  const int sx1 = sx0 + int(std::lround(src.size.width)), sy1 = sy0 + int(std::lround(src.size.height));
  if (sx1 <= sx0 || sy1 <= sy0) return false;
  const int bx0 = std::max({sx0, p.trimX, 0}), by0 = std::max({sy0, p.trimY, 0});
  const int bx1 = std::min({sx1, p.trimX + p.width, p.pictureW}), by1 = std::min({sy1, p.trimY + p.height, p.pictureH});
  if (bx1 <= bx0 || by1 <= by0) return false;  // nothing of it is kept: all transparent

  // Texel space of the whole source to local space, then to pixels.
  const double tw = sx1 - sx0, th = sy1 - sy0;
  Affine texelToLocal{quad.width / tw, 0, 0, -quad.height / th, -sx0 * quad.width / tw, (sy0 + th) * quad.height / th};
  if (quad.flipX) texelToLocal.a = -texelToLocal.a, texelToLocal.tx = (sx0 + tw) * quad.width / tw;
  if (quad.flipY) texelToLocal.d = -texelToLocal.d, texelToLocal.ty = -sy0 * quad.height / th;
  // From the sampled rectangle's own origin.
  const Affine boundsToTexel{1, 0, 0, 1, double(bx0), double(by0)};
  const Affine fwd = boundsToTexel.then(texelToLocal).then(localToPixels);
  const double det = fwd.det();
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return false;
  const double extent = std::max(tw, th);
  // Flattened to nothing (less than a thousandth of a pixel across).
  if (std::hypot(fwd.a, fwd.b) * tw < 1e-3 || std::hypot(fwd.c, fwd.d) * th < 1e-3) return false;

  q.picture = std::move(picture);
  q.boundsX = bx0 - p.trimX;
  q.boundsY = by0 - p.trimY;
  q.boundsW = bx1 - bx0;
  q.boundsH = by1 - by0;
  q.op = quad.additive ? SpanOp::kAdd : SpanOp::kOver;
  const uint32_t tint = uint32_t(alpha) << 24 | mulUn8(quad.color.r, alpha) << 16 | mulUn8(quad.color.g, alpha) << 8 |
                        mulUn8(quad.color.b, alpha);
  q.colour = tint;

  const bool diagonal = close(fwd.b, 0, extent) && close(fwd.c, 0, extent);
  const bool across = close(fwd.a, 0, extent) && close(fwd.d, 0, extent);
  auto unit = [&](double v) { return close(std::fabs(v), 1, extent); };
  const bool exact = (diagonal && unit(fwd.a) && unit(fwd.d)) || (across && unit(fwd.b) && unit(fwd.c));
  if (exact) {
    // Texels one to one on pixels: the mapping snapped to a whole signed
    // permutation, texel centres on pixel centres.
    Affine snap{0, 0, 0, 0, 0, 0};
    if (diagonal) snap.a = fwd.a > 0 ? 1 : -1, snap.d = fwd.d > 0 ? 1 : -1;
    else snap.b = fwd.b > 0 ? 1 : -1, snap.c = fwd.c > 0 ? 1 : -1;
    double cx, cy;
    fwd.apply(0.5, 0.5, cx, cy);  // where texel (0, 0)'s centre lands
    snap.tx = std::round(cx - 0.5) + 0.5 - (snap.a * 0.5 + snap.c * 0.5);
    snap.ty = std::round(cy - 0.5) + 0.5 - (snap.b * 0.5 + snap.d * 0.5);
    q.sampling = PlannedQuad::Sampling::kExact;
    q.edge = PlannedQuad::Edge::kHard;
    if (!setMapping(q, snap.inverse())) return false;
    return setBox(q, snap, 0, 0, q.boundsW, q.boundsH, width, height);
  }
  q.sampling = PlannedQuad::Sampling::kBilinear;
  const bool straight = diagonal || across;
  q.edge = straight ? PlannedQuad::Edge::kHard : PlannedQuad::Edge::kSoft;
  if (!setMapping(q, fwd.inverse())) return false;
  const double margin = straight ? 0 : 0.5;
  return setBox(q, fwd, -margin, -margin, q.boundsW + margin, q.boundsH + margin, width, height);
}

namespace {

// The samples' reach, in 16.16 of the sampled rectangle: pixels whose
// centre lies in [lo, hi) along both axes are drawn (outer); those in the
// inner range read only texels the kernels may read without a test.
struct Reach {
  int64_t outerLo[2], outerHi[2], innerLo[2], innerHi[2];
};

Reach reachOf(const PlannedQuad& q) {
  Reach r{};
  const int64_t size[2] = {int64_t(q.boundsW) * kOne, int64_t(q.boundsH) * kOne};
  const bool soft = q.edge == PlannedQuad::Edge::kSoft;
  // Samples of the whole kept part may read its transparent border, which
  // is what fading past the edge reads: no test needed there.
  const bool bordered = q.picture && q.boundsX == 0 && q.boundsY == 0 && q.boundsW == q.picture->width &&
                        q.boundsH == q.picture->height;
  for (int k = 0; k < 2; ++k) {
    r.outerLo[k] = soft ? -kHalf : 0;
    r.outerHi[k] = soft ? size[k] + kHalf : size[k];
    const bool tested = q.sampling == PlannedQuad::Sampling::kBilinear && !(soft && bordered);
    r.innerLo[k] = tested ? kHalf : r.outerLo[k];
    r.innerHi[k] = tested ? size[k] - kHalf : r.outerHi[k];
  }
  return r;
}

// The position (16.16) of pixel (px, py)'s centre.
inline int64_t at(const PlannedQuad& q, int axis, int64_t px, int64_t py) {
  const int32_t* m = q.m + axis * 3;
  return m[0] * px + m[1] * py + m[2] + q.centre[axis];
}

// Row `py`'s pixels in [from, to) within [lo, hi) of both axes.
void span(const PlannedQuad& q, int py, const int64_t lo[2], const int64_t hi[2], int& from, int& to) {
  for (int axis = 0; axis < 2 && from < to; ++axis) narrow(at(q, axis, 0, py), q.m[axis * 3], lo[axis], hi[axis], from, to);
}

// One row's pixels: those drawn, [a, b), and among them those whose samples
// need no test, [c, d).
struct Row {
  int y, a, b, c, d;
};

Row rowOf(const PlannedQuad& q, const Reach& r, int py) {
  Row row{py, q.x0, q.x1, 0, 0};
  span(q, py, r.outerLo, r.outerHi, row.a, row.b);
  row.c = row.a, row.d = row.b;
  if (row.a < row.b) span(q, py, r.innerLo, r.innerHi, row.c, row.d);
  if (row.c >= row.d) row.c = row.d = row.b;
  return row;
}

// What the texels of output tile [x0, x1) x [y0, y1) hold, as far as the
// quad's samples read them.
TexelKind tileKind(const PlannedQuad& q, int x0, int y0, int x1, int y1) {
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (int64_t px : {x0, x1})
    for (int64_t py : {y0, y1})
      for (int axis = 0; axis < 2; ++axis) {
        const double v = double(q.m[axis * 3] * px + q.m[axis * 3 + 1] * py + q.m[axis * 3 + 2]) / double(kOne);
        lo[axis] = std::min(lo[axis], v);
        hi[axis] = std::max(hi[axis], v);
      }
  int t0[2], t1[2];
  bool outside = false;
  const int size[2] = {q.boundsW, q.boundsH};
  for (int axis = 0; axis < 2; ++axis) {
    t0[axis] = int(std::max(-2.0, std::floor(lo[axis]) - 1));
    t1[axis] = int(std::min(size[axis] + 2.0, std::ceil(hi[axis]) + 1));
    outside = outside || t0[axis] < 0 || t1[axis] > size[axis];
  }
  const int ox = q.boundsX, oy = q.boundsY;
  TexelKind kind = q.picture->blocks.of(ox + std::max(t0[0], 0), oy + std::max(t0[1], 0),
                                        ox + std::min(t1[0], size[0]), oy + std::min(t1[1], size[1]));
  // Past a soft edge samples fade into transparency: neither one colour nor opaque.
  if (outside && q.edge == PlannedQuad::Edge::kSoft && kind.kind != TexelKind::kClear) kind.kind = TexelKind::kMixed;
  return kind;
}

uint32_t modulated(uint32_t p, uint32_t colour) {
  if (colour == 0xffffffffu) return p;
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= mulUn8((p >> s) & 0xff, (colour >> s) & 0xff) << s;
  return out;
}

constexpr int kChunk = 256;

std::atomic<bool> pixmanDrawing{true};

// Samples of the row's pixels [from, to) (within its drawn ones) into out.
void fetch(const PlannedQuad& q, const SpanSource& s, const Row& row, int from, int to, uint32_t* out) {
  const int64_t x = at(q, 0, from, row.y), y = at(q, 1, from, row.y);
  const int32_t dx = q.m[0], dy = q.m[3];
  auto xAt = [&](int i) { return int32_t(x + int64_t(i - from) * dx); };
  auto yAt = [&](int i) { return int32_t(y + int64_t(i - from) * dy); };
  if (q.sampling == PlannedQuad::Sampling::kExact) {
    int32_t px = xAt(from), py = yAt(from);
    for (int i = 0; i < to - from; ++i, px += dx, py += dy) out[i] = s.origin[(py >> 16) * s.stride + (px >> 16)];
    return;
  }
  const int c = std::clamp(row.c, from, to), d = std::clamp(row.d, c, to);
  const bool clamp = q.edge == PlannedQuad::Edge::kHard;
  for (int i = from; i < c; ++i) out[i - from] = bilinearAt(s, xAt(i), yAt(i), clamp);
  if (c < d) spanKernels().bilinear(s, xAt(c), yAt(c), dx, dy, d - c, out + (c - from));
  for (int i = d; i < to; ++i) out[i - from] = bilinearAt(s, xAt(i), yAt(i), clamp);
}

// Draws the row's pixels [from, to) of a picture, as `kind` tells.
void drawPiece(const RasterTarget& t, const PlannedQuad& q, const SpanSource& s, const Row& r, int from, int to,
               TexelKind kind) {
  const SpanKernels& k = spanKernels();
  uint32_t* row = t.row(r.y);
  switch (kind.kind) {
    case TexelKind::kClear:
      return;
    case TexelKind::kSolid:
      k.fill(row + from, to - from, q.op, modulated(kind.colour, q.colour));
      return;
    default:
      break;
  }
  const SpanOp op = kind.kind == TexelKind::kOpaque && q.op == SpanOp::kOver && q.colour >> 24 == 0xff ? SpanOp::kCopy : q.op;
  // A straight exact copy combines straight from the picture's row.
  if (q.sampling == PlannedQuad::Sampling::kExact && q.m[0] == kOne && q.m[3] == 0) {
    const int64_t x = at(q, 0, from, r.y), y = at(q, 1, from, r.y);
    k.combine(row + from, s.origin + (y >> 16) * s.stride + (x >> 16), to - from, op, q.colour);
    return;
  }
  uint32_t buffer[kChunk];
  for (int a = from; a < to; a += kChunk) {
    const int b = std::min(to, a + kChunk);
    fetch(q, s, r, a, b, buffer);
    k.combine(row + a, buffer, b - a, op, q.colour);
  }
}

#if TL_HAVE_PIXMAN

// pixman draws a straight copy scaled bilinearly whose tint is at most an
// opacity, on its own fast paths (its SSSE3 scaling: about 10 % faster than
// our kernels there, quad_bench). Exact copies are ours: our kernels with the
// tiles skipped, filled and copied take half pixman's time on a frame's
// large translucent layers (screen_draw_bench --no-pixman).
bool pixmanDraws(const PlannedQuad& q) {
  if (!pixmanDrawing || !q.picture || q.sampling != PlannedQuad::Sampling::kBilinear) return false;
  if (q.m[1] != 0 || q.m[3] != 0 || q.m[0] <= 0 || q.m[4] <= 0 || q.edge != PlannedQuad::Edge::kHard) return false;
  const uint32_t c = q.colour, a = c >> 24;
  return c == 0xffffffffu || c == (a << 24 | a << 16 | a << 8 | a);
}

pixman_op_t pixmanOp(SpanOp op) {
  return op == SpanOp::kCopy ? PIXMAN_OP_SRC : op == SpanOp::kAdd ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
}

struct PixmanCopy {
  pixman_image_t *dst = nullptr, *src = nullptr, *mask = nullptr;
  bool masked = false;
  PixmanCopy(const RasterTarget& t, const PlannedQuad& q) : masked(q.colour != 0xffffffffu) {
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, t.width, t.height, t.pixels, int(t.stride * 4));
    const SpanSource s = q.source();
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height, const_cast<uint32_t*>(s.origin),
                                   int(s.stride * 4));
    if (masked) {
      const uint16_t a = uint16_t((q.colour >> 24) * 257);
      const pixman_color_t grey{a, a, a, a};
      mask = pixman_image_create_solid_fill(&grey);
    }
    if (src) {
      pixman_transform_t tr{{{q.m[0], q.m[1], q.m[2]}, {q.m[3], q.m[4], q.m[5]}, {0, 0, pixman_fixed_1}}};
      pixman_image_set_transform(src, &tr);
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    }
  }
  ~PixmanCopy() {
    for (pixman_image_t* i : {dst, src, mask})
      if (i) pixman_image_unref(i);
  }
  bool ok() const { return dst && src && (mask || !masked); }
  void draw(pixman_op_t op, int x0, int y0, int x1, int y1) const {
    pixman_image_composite32(op, src, mask, dst, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
  }
};

#endif

}  // namespace

void setPixmanDrawing(bool on) { pixmanDrawing = on; }

bool coversTarget(const PlannedQuad& q, int width, int height) {
  // Opaque where it draws: a plain opaque colour, or an opaque picture
  // neither faded nor added; straight, so that its rows are alike.
  const bool opaque = q.picture ? q.picture->opaque && q.op == SpanOp::kOver && q.colour >> 24 == 0xff
                                : q.op == SpanOp::kCopy;
  if (!opaque || q.edge != PlannedQuad::Edge::kHard || q.m[1] != 0 || q.m[3] != 0) return false;
  if (q.x0 > 0 || q.y0 > 0 || q.x1 < width || q.y1 < height) return false;
  const Reach r = reachOf(q);
  for (int py : {0, height - 1}) {
    const Row row = rowOf(q, r, py);
    if (row.a > 0 || row.b < width) return false;
  }
  // Every row between lies inside: the reach is a range along y, and both
  // ends are in it.
  return true;
}

void stretchFrame(const RasterTarget& from, const RasterTarget& to) {
  if (from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0) return;
  // Output pixel -> frame texel, as for any straight copy.
  PlannedQuad q;
  q.sampling = PlannedQuad::Sampling::kBilinear;
  q.edge = PlannedQuad::Edge::kHard;
  q.op = SpanOp::kCopy;
  q.boundsW = from.width;
  q.boundsH = from.height;
  q.m[0] = int32_t(std::llround(double(from.width) / to.width * kOne));
  q.m[4] = int32_t(std::llround(double(from.height) / to.height * kOne));
  q.centre[0] = int32_t((int64_t(q.m[0]) * kHalf + kHalf) >> 16);
  q.centre[1] = int32_t((int64_t(q.m[4]) * kHalf + kHalf) >> 16);
  const SpanSource s{from.pixels, from.stride, from.width, from.height};
#if TL_HAVE_PIXMAN
  if (pixmanDrawing) {
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, from.width, from.height, from.pixels,
                                                   int(from.stride * 4));
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, to.width, to.height, to.pixels, int(to.stride * 4));
    if (src && dst) {
      pixman_transform_t tr{{{q.m[0], 0, 0}, {0, q.m[4], 0}, {0, 0, pixman_fixed_1}}};
      pixman_image_set_transform(src, &tr);
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
      pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, to.width, to.height);
    }
    for (pixman_image_t* i : {src, dst})
      if (i) pixman_image_unref(i);
    if (src && dst) return;
  }
#endif
  const Reach r = reachOf(q);
  for (int py = 0; py < to.height; ++py) {
    Row row = rowOf(q, r, py);
    row.a = 0, row.b = to.width;  // the edge repeats: every pixel drawn
    fetch(q, s, row, 0, to.width, to.row(py));
  }
}

bool opaqueCover(const PlannedQuad* quads, size_t count, int rowFrom, int rowTo, int width, int columns,
                 int* coveredBy) {
  const int tileRows = (rowTo - rowFrom + kTile - 1) / kTile;
  std::fill(coveredBy, coveredBy + size_t(tileRows) * size_t(columns), -1);
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    const PlannedQuad& q = quads[i];
    // Opaque where it draws, and straight with hard edges: the same pixels on
    // every row it reaches.
    const bool opaque = q.picture ? q.op == SpanOp::kOver && q.colour >> 24 == 0xff : q.op == SpanOp::kCopy;
    if (!opaque || q.edge != PlannedQuad::Edge::kHard || q.m[1] != 0 || q.m[3] != 0) continue;
    if (q.picture && q.picture->blocks.of(q.boundsX, q.boundsY, q.boundsX + q.boundsW, q.boundsY + q.boundsH).kind ==
                         TexelKind::kClear)
      continue;
    const Reach r = reachOf(q);
    for (int tr = 0; tr < tileRows; ++tr) {
      const int y0 = rowFrom + tr * kTile, y1 = std::min(rowTo, y0 + kTile);
      if (y0 < q.y0 || y1 > q.y1) continue;
      const Row top = rowOf(q, r, y0), bottom = rowOf(q, r, y1 - 1);
      if (top.a >= top.b || bottom.a >= bottom.b) continue;  // rows between lie inside too
      const int a = std::max(top.a, bottom.a), b = std::min(top.b, bottom.b);
      for (int c = (a + kTile - 1) / kTile; c < columns && (c + 1) * kTile <= b; ++c) {
        const int x0 = c * kTile, x1 = std::min(width, x0 + kTile);
        if (q.picture) {
          const TexelKind kind = tileKind(q, x0, y0, x1, y1);
          if (!(kind.kind == TexelKind::kOpaque || (kind.kind == TexelKind::kSolid && kind.colour >> 24 == 0xff)))
            continue;
        }
        coveredBy[size_t(tr) * size_t(columns) + size_t(c)] = int(i);
        any = true;
      }
      // The frame's last tile column may be narrower than a tile.
      if (b >= width && width % kTile != 0 && a <= (width / kTile) * kTile) {
        const int c = width / kTile, x0 = c * kTile;
        if (c < columns) {
          bool covers = true;
          if (q.picture) {
            const TexelKind kind = tileKind(q, x0, y0, width, y1);
            covers = kind.kind == TexelKind::kOpaque || (kind.kind == TexelKind::kSolid && kind.colour >> 24 == 0xff);
          }
          if (covers) {
            coveredBy[size_t(tr) * size_t(columns) + size_t(c)] = int(i);
            any = true;
          }
        }
      }
    }
  }
  return any;
}

void drawPlanned(const RasterTarget& t, const PlannedQuad& q, int rowFrom, int rowTo, const HiddenTiles* hidden) {
  const int ys = std::max(q.y0, rowFrom), ye = std::min(q.y1, rowTo);
  if (ys >= ye || q.x0 >= q.x1) return;
  const Reach r = reachOf(q);
  const SpanKernels& k = spanKernels();
  if (!q.picture) {
    for (int py = ys; py < ye; ++py) {
      int a = q.x0, b = q.x1;
      span(q, py, r.outerLo, r.outerHi, a, b);
      if (a < b) k.fill(t.row(py) + a, b - a, q.op, q.colour);
    }
    return;
  }
  const SpanSource s = q.source();
  // Tiles are worth telling apart on larger quads only.
  const int columns = (q.x1 - 1) / kTile - q.x0 / kTile + 1;
  const bool tiled = hidden || double(q.x1 - q.x0) * double(q.y1 - q.y0) >= 4.0 * kTile * kTile;
  // The tiles of a row of them (on the stack for any frame up to 2048 wide).
  TexelKind few[64];
  std::vector<TexelKind> many(columns > 64 ? size_t(columns) : 0);
  TexelKind* kinds = columns > 64 ? many.data() : few;
#if TL_HAVE_PIXMAN
  std::unique_ptr<PixmanCopy> viaPixman;
  if (pixmanDraws(q)) {
    viaPixman = std::make_unique<PixmanCopy>(t, q);
    if (!viaPixman->ok()) viaPixman.reset();
  }
#endif
  const TexelKind whole = tiled ? TexelKind{} : tileKind(q, q.x0, ys, q.x1, ye);
  // A straight quad's rows all span the same pixels: worked out once.
  const bool straight = q.m[1] == 0 && q.m[3] == 0;
  Row same{0, q.x0, q.x1, 0, 0};
  if (straight) {
    const int64_t x = at(q, 0, 0, 0);
    narrow(x, q.m[0], r.outerLo[0], r.outerHi[0], same.a, same.b);
    same.c = same.a, same.d = same.b;
    if (same.a < same.b) narrow(x, q.m[0], r.innerLo[0], r.innerHi[0], same.c, same.d);
  }
  auto rowAt = [&](int py) {
    if (!straight) return rowOf(q, r, py);
    Row row = same;
    row.y = py;
    const int64_t y = at(q, 1, 0, py);
    if (y < r.outerLo[1] || y >= r.outerHi[1]) row.b = row.a;
    if (y < r.innerLo[1] || y >= r.innerHi[1]) row.c = row.d;
    if (row.c >= row.d) row.c = row.d = row.b;
    return row;
  };
  for (int ty = ys - ys % kTile; ty < ye; ty += kTile) {
    const int rowA = std::max(ty, ys), rowB = std::min(ty + kTile, ye);
    for (int c = 0; c < columns; ++c) {
      const int cx = (q.x0 / kTile + c) * kTile;
      if (hidden && hidden->hides((ty - hidden->rowFrom) / kTile, cx / kTile))
        kinds[size_t(c)] = TexelKind{TexelKind::kClear, 0};  // a later quad covers it
      else
        kinds[size_t(c)] = tiled ? tileKind(q, std::max(cx, q.x0), rowA, std::min(cx + kTile, q.x1), rowB) : whole;
    }
    // Neighbouring tiles of one kind make one piece of [a, b).
    auto pieces = [&](int a, int b, auto&& draw) {
      for (int x = a; x < b;) {
        const size_t c = size_t(x / kTile - q.x0 / kTile);
        int end = std::min(b, (x / kTile + 1) * kTile);
        const TexelKind kind = kinds[c];
        for (size_t n = c + 1; end < b && kinds[n].kind == kind.kind && kinds[n].colour == kind.colour; ++n)
          end = std::min(b, end + kTile);
        draw(x, end, kind);
        x = end;
      }
    };
    for (int py = rowA; py < rowB;) {
      const Row row = rowAt(py);
      const int a = row.a, b = row.b;
#if TL_HAVE_PIXMAN
      if (viaPixman) {
        // A straight copy covers the same pixels on row after row: rectangles.
        int last = py + 1;
        for (; last < rowB; ++last) {
          const Row next = rowAt(last);
          if (next.a != a || next.b != b) break;
        }
        if (a < b)
          pieces(a, b, [&](int x0, int x1, TexelKind kind) {
            if (kind.kind == TexelKind::kClear) return;
            if (kind.kind == TexelKind::kSolid) {
              for (int y = py; y < last; ++y) k.fill(t.row(y) + x0, x1 - x0, q.op, modulated(kind.colour, q.colour));
              return;
            }
            const bool covers = kind.kind == TexelKind::kOpaque && q.op == SpanOp::kOver && q.colour >> 24 == 0xff;
            viaPixman->draw(pixmanOp(covers ? SpanOp::kCopy : q.op), x0, py, x1, last);
          });
        py = last;
        continue;
      }
#endif
      if (a < b) pieces(a, b, [&](int x0, int x1, TexelKind kind) { drawPiece(t, q, s, row, x0, x1, kind); });
      ++py;
    }
  }
}

}  // namespace reef
