/*
 * Holds the plain C++ span kernels and picks which set of kernels drawing uses. spanKernels
 * returns the set forced by useSpanKernels or, without one, the last in a list built once in
 * rising order of preference. The bilinear kernel reads its four texels unchecked; bilinearAt
 * tests each texel and so serves samples that reach over the source's edge.
 */
#include "engine/render/spans.h"

#include <algorithm>
#include <atomic>

#include "engine/render/soft_picture.h"

namespace reef {

namespace {

inline uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xff; }

// The four texels weighted (7 bits each way), channel by channel.
inline uint32_t interpolate(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t wx, uint32_t wy) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    // Scaled by 128, at most 32640; the second pass scales by 128 again, and one shift by 14
    // removes both, rounding down. Channels 100 and 200 with wx = 64 give 150.
    const uint32_t left = channel(tl, s) * (128 - wy) + channel(bl, s) * wy;
    const uint32_t right = channel(tr, s) * (128 - wy) + channel(br, s) * wy;
    out |= ((left * (128 - wx) + right * wx) >> 14) << s;
  }
  return out;
}

void bilinearScalar(const SpanSource& s, int32_t x, int32_t y, int32_t dx, int32_t dy, int n, uint32_t* out) {
  for (int i = 0; i < n; ++i, x += dx, y += dy) {
    // Texel centres lie at half positions, so half a texel is taken off first. For x = 2.75 this
    // leaves 2.25: texel 2, with weight 32 of 128 for texel 3.
    const int32_t xs = x - 0x8000, ys = y - 0x8000;
    const uint32_t* row = s.origin + (ys >> 16) * s.stride + (xs >> 16);
    out[i] = interpolate(row[0], row[1], row[s.stride], row[s.stride + 1], uint32_t(xs >> 9) & 0x7f,
                         uint32_t(ys >> 9) & 0x7f);
  }
}

inline uint32_t modulate(uint32_t p, uint32_t colour) {
  if (colour == 0xffffffffu) return p;
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= mulUn8(channel(p, s), channel(colour, s)) << s;
  return out;
}

inline uint32_t combineOne(uint32_t d, uint32_t s, SpanOp op) {
  if (op == SpanOp::kCopy) return s;
  // Adding keeps the whole destination, as mulUn8(d, 255) is exactly d. For "over", source red 100
  // with alpha 128 on an opaque red of 200 gives 100 + 100 = 200.
  const uint32_t keep = op == SpanOp::kOver ? 255 - (s >> 24) : 255;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= std::min(255u, channel(s, sh) + mulUn8(channel(d, sh), keep)) << sh;
  return out;
}

void combineScalar(uint32_t* dst, const uint32_t* src, int n, SpanOp op, uint32_t colour) {
  for (int i = 0; i < n; ++i) dst[i] = combineOne(dst[i], modulate(src[i], colour), op);
}

void fillScalar(uint32_t* dst, int n, SpanOp op, uint32_t colour) {
  if (op == SpanOp::kCopy || (op == SpanOp::kOver && colour >> 24 == 0xff)) {
    std::fill(dst, dst + n, colour);
    return;
  }
  // Zero changes nothing under "over" or add; under copy it must still be written, so that case is
  // handled above.
  if (colour == 0) return;
  for (int i = 0; i < n; ++i) dst[i] = combineOne(dst[i], colour, op);
}

}  // namespace

uint32_t bilinearAt(const SpanSource& s, int32_t x, int32_t y, bool clamp) {
  const int32_t xs = x - 0x8000, ys = y - 0x8000;
  const int x0 = xs >> 16, y0 = ys >> 16;
  auto texel = [&](int tx, int ty) -> uint32_t {
    if (clamp) {
      // Needs a source of at least one texel each way, or the clamp's bounds would be reversed.
      tx = std::clamp(tx, 0, s.width - 1);
      ty = std::clamp(ty, 0, s.height - 1);
    } else if (tx < 0 || ty < 0 || tx >= s.width || ty >= s.height) {
      return 0;
    }
    return s.origin[ptrdiff_t(ty) * s.stride + tx];
  };
  // At x = 0 the left texel is -1 and the weight 64, so without clamping the edge is half faded.
  return interpolate(texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1),
                     uint32_t(xs >> 9) & 0x7f, uint32_t(ys >> 9) & 0x7f);
}

namespace spans {
const SpanKernels kScalar{"scalar", &bilinearScalar, &combineScalar, &fillScalar};
}  // namespace spans

namespace {

struct Available {
  const SpanKernels* list[3];
  int count = 0;
  Available() {
    list[count++] = &spans::kScalar;
#if defined(__x86_64__)
    list[count++] = &spans::kSse2;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) list[count++] = &spans::kAvx2;
#endif
  }
};

const Available& available() {
  // Built on first use, so it also works during static initialisation, and the language makes that
  // safe across threads.
  static const Available a;
  return a;
}

}  // namespace

// Null means no forced choice.
static std::atomic<const SpanKernels*> chosen{nullptr};

const SpanKernels& spanKernels() {
  if (const SpanKernels* k = chosen.load(std::memory_order_relaxed)) return *k;
  const Available& a = available();
  return *a.list[a.count - 1];
}

// Keeps the pointer, not a copy: the table must outlive its use.
void useSpanKernels(const SpanKernels* kernels) { chosen = kernels; }

const SpanKernels* const* allSpanKernels(int& count) {
  const Available& a = available();
  count = a.count;
  return a.list;
}

}  // namespace reef
