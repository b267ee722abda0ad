// The inner loops of software drawing, along one row of output pixels:
// fetching samples of a picture (bilinear, 7-bit weights; texel centres at
// half-texel positions, coordinates in 16.16 fixed point, as pixman samples)
// and combining them into the output (premultiplied ARGB: copy, "over", add;
// optionally multiplied by a colour first). Versions for SSE2 (the x86-64
// floor) and AVX2 are chosen at run time; the scalar one is the reference
// and serves where neither exists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reef {

/// A rectangle of premultiplied texels sampled from.
struct SpanSource {
  const uint32_t* origin = nullptr;  ///< Texel (0, 0).
  ptrdiff_t stride = 0;              ///< Pixels a row.
  int width = 0, height = 0;
};

/// How samples are combined into the output.
enum class SpanOp : uint8_t { kCopy, kOver, kAdd };

struct SpanKernels {
  const char* name;
  /// `n` bilinear samples at (x, y), (x + dx, y + dy)... into `out`; every
  /// sample's four texels lie inside the source.
  void (*bilinear)(const SpanSource& s, int32_t x, int32_t y, int32_t dx, int32_t dy, int n, uint32_t* out);
  /// Combines `n` pixels of `src` into `dst` by `op`, each multiplied first
  /// by `colour` (per channel, 255 = 1) unless it is 0xffffffff.
  void (*combine)(uint32_t* dst, const uint32_t* src, int n, SpanOp op, uint32_t colour);
  /// Combines one premultiplied colour into `n` pixels.
  void (*fill)(uint32_t* dst, int n, SpanOp op, uint32_t colour);
};

/// The fastest kernels this processor runs (chosen once).
const SpanKernels& spanKernels();
/// Draws with `kernels` from now on (null: the fastest again); only to
/// compare the versions.
void useSpanKernels(const SpanKernels* kernels);
/// Every version this build has and this processor runs, the reference first
/// (for tests and benchmarks); `count` gets how many.
const SpanKernels* const* allSpanKernels(int& count);

/// One bilinear sample with each texel outside the source transparent
/// (`clamp` false) or the nearest edge texel (`clamp` true).
uint32_t bilinearAt(const SpanSource& s, int32_t x, int32_t y, bool clamp);

namespace spans {
// The versions; defined where the build has them.
extern const SpanKernels kScalar;
extern const SpanKernels kSse2;
extern const SpanKernels kAvx2;
}  // namespace spans

}  // namespace reef
