// Software drawing against pixman's general path, pixel for pixel: turned and
// sheared quads (bilinear, fading past their edges) as pixman draws them with
// no repeat; straight scaled ones as it draws them with the edge repeated,
// over the pixels whose centres the quad covers; exact copies as its nearest
// filter does. Every kernel version this processor runs, with pixman's own
// fast paths on and off.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/data/texture.h"
#include "engine/render/raster.h"
#include "engine/render/renderer.h"

using namespace reef;

namespace {

// Smooth colours, a soft round alpha, transparent corners and a hard opaque
// band: every kind of block.
Image picture(int w, int h) {
  // Coordinates are taken from pixel centres as fractions of the size. Alpha is full within about
  // 0.43 of the centre and reaches zero at 0.6, so the middle of each side stays partly opaque
  // while the corners, about 0.7 away, are transparent.
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
      const float a = std::clamp((0.6f - std::sqrt(dx * dx + dy * dy)) * 6.0f, 0.0f, 1.0f);
      Color4B c{uint8_t(30 + 200 * x / w), uint8_t(20 + 210 * y / h), uint8_t((x * 37 + y * 11) % 256),
                uint8_t(std::lround(a * 255))};
      // Three rows at full alpha cut across the fade, so blocks along them meet a sudden change of
      // alpha. With a height of 29 they are rows 9 to 11.
      if (y >= h / 3 && y < h / 3 + 3) c = Color4B{250, 240, 10, 255};
      img.setPixel(x, y, c);
    }
  return img;
}

// One quad to draw. The name also becomes the test's name, so names must still differ once
// punctuation and spaces are turned into underscores.
struct Case {
  const char* name;
  float angle, scaleX, scaleY, shear;  // degrees; shear: x += shear * y before turning
  float x, y;                          // where the quad's centre goes (pixels, y up)
  Rect source;                         // empty: the whole picture
  bool flipX;
  float opacity;
};

const Case kCases[] = {
    {"turned 30", 30, 1, 1, 0, 60, 50, {}, false, 1},
    {"turned back 17, stretched", -17, 1.7f, 0.8f, 0, 64, 48, {}, false, 1},
    {"sheared by bones", 12, 1.3f, 1.31f, 0.04f, 62, 50, {}, false, 1},
    {"turned a quarter of a degree, its own size", 0.25f, 1.01f, 0.99f, 0, 61, 49, {}, false, 1},
    {"turned 200, mirrored", 200, 1.1f, 1.1f, 0, 58, 46, {}, true, 1},
    {"turned 45, faded", 45, 1.2f, 1.2f, 0, 60, 50, {}, false, 0.5f},
    {"part of an atlas, turned 10", 10, 2, 2, 0, 64, 52, Rect(5, 4, 20, 14), false, 1},
    {"turned 3, half off the edge", 3, 2.5f, 2.5f, 0, 10, 90, {}, false, 1},
    {"straight, scaled", 0, 1.6f, 2.3f, 0, 64, 48, {}, false, 1},
    {"straight, shrunk, faded", 0, 0.45f, 0.6f, 0, 40, 30, {}, false, 0.7f},
    {"straight, mirrored and scaled", 0, 1.4f, 1.25f, 0, 61, 47, {}, true, 1},
    {"a quarter turn, scaled", 90, 1.5f, 1.5f, 0, 64, 48, {}, false, 1},
    {"17 times, across every edge", 0, 17, 17, 0, 70, 40, {}, false, 1},
    {"one to one at a fraction of a pixel", 0, 1, 1, 0, 60.3f, 48.6f, {}, false, 1},
    {"one to one, mirrored, faded", 0, 1, 1, 0, 30.5f, 20, {}, true, 0.4f},
    {"one to one, a quarter turn", 270, 1, 1, 0, 64, 48, {}, false, 1},
};

// gtest finds this by argument lookup and prints the case's name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// background() doubles x and y into one byte each, so neither side can exceed 128 without a
// channel overflowing. The width is also the stride, in pixels, of the buffers compared.
constexpr int kW = 128, kH = 96;

Quad quadFor(const Case& c, int pw, int ph) {
  Quad q;
  // Only the width decides whether a source was given; the quad then takes the size of that part,
  // before scaling.
  const Rect src = c.source.size.width > 0 ? c.source : Rect(0, 0, float(pw), float(ph));
  q.source = src;
  q.width = src.size.width;
  q.height = src.size.height;
  q.flipX = c.flipX;
  q.opacity = c.opacity;
  // local -> centred, sheared, scaled, turned (clockwise on screen), placed
  const float r = c.angle * kPi / 180, cs = std::cos(r), sn = std::sin(r);
  AffineTransform centre{1, 0, 0, 1, -q.width / 2, -q.height / 2};
  AffineTransform shear{1, 0, c.shear, 1, 0, 0};
  AffineTransform scale{c.scaleX, 0, 0, c.scaleY, 0, 0};
  // Positive angles turn clockwise with y up: at 90 degrees the vector (1, 0) becomes (0, -1).
  AffineTransform turn{cs, -sn, sn, cs, 0, 0};
  AffineTransform place{1, 0, 0, 1, c.x, c.y};
  // The rightmost transform applies first. The quad's middle goes to the origin, stays there
  // through shear, scale and turn, and lands on (c.x, c.y); moving centre or place elsewhere in
  // the product would make the quad swing around another point.
  q.world = place * turn * scale * shear * centre;
  return q;
}

std::vector<uint32_t> background() {
  std::vector<uint32_t> px(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) px[size_t(y) * kW + x] = 0xff000000u | uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | 90;
  return px;
}

// pixman's general path drawing the same plan.
std::vector<uint32_t> pixmanReference(const PlannedQuad& q) {
  // pixman draws straight into this vector through dst, which borrows the memory, so the vector
  // must outlive the image.
  std::vector<uint32_t> out = background();
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, out.data(), kW * 4);
  const SpanSource s = q.source();
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height, const_cast<uint32_t*>(s.origin), int(s.stride * 4));
  // The plan's matrix is already in pixman's 16.16 fixed point and direction, from canvas pixel to
  // picture position. The last row keeps it affine.
  pixman_transform_t t{{{q.m[0], q.m[1], q.m[2]}, {q.m[3], q.m[4], q.m[5]}, {0, 0, pixman_fixed_1}}};
  pixman_image_set_transform(src, &t);
  const bool exact = q.sampling == PlannedQuad::Sampling::kExact;
  pixman_image_set_filter(src, exact ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const bool soft = q.edge == PlannedQuad::Edge::kSoft;
  // With no repeat, samples outside the picture are transparent, which gives the fading edge.
  // Padding repeats the border texels instead, so a hard edge needs the cover mask below to stop
  // it.
  pixman_image_set_repeat(src, soft ? PIXMAN_REPEAT_NONE : PIXMAN_REPEAT_PAD);
  // The pixels drawn: all of them past a soft edge (the samples fade out);
  // within a hard one, those whose centre pixman's own transform puts inside.
  std::vector<uint8_t> cover(size_t(kW) * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The centre of pixel 10 is 10.5, or 688128 in fixed point.
      pixman_vector_t v{{pixman_int_to_fixed(x) + pixman_fixed_1 / 2, pixman_int_to_fixed(y) + pixman_fixed_1 / 2,
                         pixman_fixed_1}};
      pixman_transform_point_3d(&t, &v);
      // The range is half open: a centre exactly on the picture's left or top border is drawn, one
      // on the right or bottom border is not.
      const bool inside = v.vector[0] >= 0 && v.vector[0] < pixman_int_to_fixed(s.width) && v.vector[1] >= 0 &&
                          v.vector[1] < pixman_int_to_fixed(s.height);
      cover[size_t(y) * kW + x] = soft || inside ? 0xff : 0;
    }
  pixman_image_t* coverage = pixman_image_create_bits(PIXMAN_a8, kW, kH, nullptr, 0);
  uint8_t* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(coverage));
  const int stride = pixman_image_get_stride(coverage);
  // Opacity reaches pixman through the mask, as the top byte of q.colour. The other three bytes
  // are not used, so this reference suits only quads without a tint, as quadFor makes them.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) bits[y * stride + x] = uint8_t(mulUn8(cover[size_t(y) * kW + x], q.colour >> 24));
  pixman_image_composite32(q.op == SpanOp::kAdd ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, src, coverage, dst, 0, 0, 0, 0, 0,
                           0, kW, kH);
  for (pixman_image_t* i : {dst, src, coverage}) pixman_image_unref(i);
  return out;
}

// Draws the plan in horizontal bands whose inner borders are rounded down to multiples of kTile.
// Three bands start from rows 0, 32 and 64 before rounding. Each band ends by the same formula the
// next one starts with, so no row is skipped or blended twice, and the last runs to kH whatever
// the tile size.
std::vector<uint32_t> ours(const PlannedQuad& q, int bands) {
  std::vector<uint32_t> out = background();
  const RasterTarget t{out.data(), kW, kH, kW};
  for (int b = 0; b < bands; ++b) drawPlanned(t, q, kH * b / bands / kTile * kTile, b + 1 == bands ? kH : kH * (b + 1) / bands / kTile * kTile);
  return out;
}

// Counts all differing pixels but describes only the first; the text is empty when the buffers
// match. Both must be the same size and kW wide.
std::string firstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int& count) {
  count = 0;
  std::string first;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && count++ == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "at (%zu, %zu): %08x, pixman %08x", i % kW, i / kW, a[i], b[i]);
      first = text;
    }
  return first;
}

class AgainstPixman : public ::testing::TestWithParam<Case> {
 protected:
  // The kernel choice and the pixman switch live outside the fixture, so they are put back here,
  // which also happens when an ASSERT leaves the test early.
  void TearDown() override {
    useSpanKernels(nullptr);
    setPixmanDrawing(true);
  }
};

TEST_P(AgainstPixman, EveryPixelIsWhatPixmansGeneralPathDraws) {
  const Case& c = GetParam();
  const Image img = picture(37, 29);
  const auto pic = SoftPicture::make(img, false);
  ASSERT_TRUE(pic);
  const Quad quad = quadFor(c, img.width(), img.height());
  PlannedQuad q;
  ASSERT_TRUE(planQuad(quad, pic, CanvasMapping{1, 1, float(kH)}, kW, kH, q));
  // Both sides draw the same plan, so this checks the drawing of it; a mistake in planQuad would
  // appear in both and go unnoticed here.
  const std::vector<uint32_t> reference = pixmanReference(q);
  int changed = 0;
  const std::vector<uint32_t> before = background();
  // Guards against an empty pass: a quad that missed the canvas would match the reference
  // trivially.
  for (size_t i = 0; i < before.size(); ++i) changed += reference[i] != before[i];
  EXPECT_GT(changed, 100) << "the quad drew little";
  int count = 0;
  const SpanKernels* const* all = allSpanKernels(count);
  for (int k = 0; k < count; ++k)
    for (bool viaPixman : {false, true}) {
      useSpanKernels(all[k]);
      setPixmanDrawing(viaPixman);
      for (int bands : {1, 3}) {
        int differing = 0;
        const std::string first = firstDifference(ours(q, bands), reference, differing);
        EXPECT_EQ(differing, 0) << all[k]->name << (viaPixman ? " with pixman" : "") << ", " << bands
                                << " bands; first " << first;
      }
    }
}

// gtest accepts only letters, digits and underscores here: "turned 3, half off the edge" becomes
// "turned_3__half_off_the_edge".
INSTANTIATE_TEST_SUITE_P(Quads, AgainstPixman, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// Every kernel version gives the scalar one's results to the bit: bilinear
// samples anywhere inside a picture, and every way of combining them.
TEST(SpanKernels, EveryVersionMatchesTheReference) {
  const Image img = picture(40, 33);
  const auto pic = SoftPicture::make(img, false);
  const SpanSource s{pic->at(0, 0), pic->stride, pic->width, pic->height};
  int count = 0;
  const SpanKernels* const* all = allSpanKernels(count);
  std::vector<uint32_t> want(64), got(64);
  // A fixed seed and wrapping unsigned arithmetic repeat the same trials on every run.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + int(next() % 40);
    // Steps in 16.16 fixed point, up to about 0.3 of a texel either way per sample.
    const int32_t dx = int32_t(next() % 40000) - 20000, dy = int32_t(next() % 40000) - 20000;
    // Start and end inside [0.5, size - 0.5) so that every texel read is inside.
    const int32_t x = 0x8000 + int32_t(next() % uint32_t((s.width - 1) << 16)), y = 0x8000 + int32_t(next() % uint32_t((s.height - 1) << 16));
    const int64_t ex = x + int64_t(n - 1) * dx, ey = y + int64_t(n - 1) * dy;
    // Positions move in a straight line, so if the first and last sample are inside, those between
    // are too. Trials that would leave the picture are skipped.
    if (ex < 0x8000 || ey < 0x8000 || ex >= (int64_t(s.width) << 16) - 0x8000 || ey >= (int64_t(s.height) << 16) - 0x8000)
      continue;
    spans::kScalar.bilinear(s, x, y, dx, dy, n, want.data());
    // Trials cycle through plain white, a random opaque colour, and a random colour at alpha 0x80.
    const uint32_t colour = trial % 3 == 0 ? 0xffffffffu : 0xff000000u | next() >> 8;
    const uint32_t faded = trial % 3 == 2 ? (colour & 0x00ffffffu) | 0x80000000u : colour;
    for (int k = 0; k < count; ++k) {
      all[k]->bilinear(s, x, y, dx, dy, n, got.data());
      for (int i = 0; i < n; ++i) ASSERT_EQ(got[size_t(i)], want[size_t(i)]) << all[k]->name << " sample " << i;
      for (SpanOp op : {SpanOp::kCopy, SpanOp::kOver, SpanOp::kAdd}) {
        // At most 40 of the 64 pixels are drawn, so comparing whole buffers also catches a kernel
        // writing past n.
        std::vector<uint32_t> d1(64), d2(64);
        for (int i = 0; i < 64; ++i) d1[size_t(i)] = d2[size_t(i)] = next() | 0xff000000u;
        // Both sides combine the scalar samples, which keeps this check independent of each
        // kernel's own bilinear.
        spans::kScalar.combine(d1.data(), want.data(), n, op, faded);
        all[k]->combine(d2.data(), want.data(), n, op, faded);
        ASSERT_EQ(d1, d2) << all[k]->name << " combine " << int(op);
        // Fills go over the pixels just combined, already known to be equal in both buffers.
        spans::kScalar.fill(d1.data(), n, op, want[0]);
        all[k]->fill(d2.data(), n, op, want[0]);
        ASSERT_EQ(d1, d2) << all[k]->name << " fill " << int(op);
      }
    }
  }
}

}  // namespace
