// AVX2 versions of the span kernels (this file alone is compiled for AVX2;
// they run only where the processor has it): the same results as the scalar
// ones, to the bit, eight pixels at a time.
#include "engine/render/spans.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

namespace reef {

namespace {

// As the SSE2 version, eight samples at a time, the texels gathered.
inline __m256i across(__m256i left, __m256i right, __m256i wx, __m256i wxHigh) {
  // Computes (left * 128 + d * wx) >> 14 without leaving 16 bits, as left + ((d * wx) >> 7),
  // shifted by 7 more. The inputs are at most 32640, so d fits a signed lane, but d * wx does not.
  const __m256i d = _mm256_sub_epi16(right, left);
  // wxHigh is wx * 256, so the high half of the product is (d * wx) >> 8. Doubling it puts those
  // bits in place for a shift by 7 and leaves the lowest bit empty.
  const __m256i high = _mm256_slli_epi16(_mm256_mulhi_epi16(d, wxHigh), 1);
  // Bit 7 of the product fills that lowest bit. With d = 3 and wx = 64 the product is 192: the
  // high part gives 0 and this bit gives 1, which is 192 >> 7.
  const __m256i bit = _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(d, wx), 7), _mm256_set1_epi16(1));
  return _mm256_srli_epi16(_mm256_add_epi16(left, _mm256_or_si256(high, bit)), 7);
}

inline __m256i down(__m256i top, __m256i bottom, __m256i wy) {
  // Equals top * (128 - wy) + bottom * wy, at most 32640. It stays scaled by 128, so that rounding
  // happens once, in across, as in the scalar version.
  return _mm256_add_epi16(_mm256_slli_epi16(top, 7), _mm256_mullo_epi16(_mm256_sub_epi16(bottom, top), wy));
}

// The four texels of eight samples at texel offsets `at` from `origin`: each
// sample's left and right texels loaded as one pair, on its row and the one
// below, then sorted into lanes (faster than four gathers).
inline void texelsAt(const uint32_t* origin, ptrdiff_t stride, __m256i at, __m256i& tl, __m256i& tr, __m256i& bl,
                     __m256i& br) {
  alignas(32) int32_t idx[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(idx), at);
  auto sorted = [&](const uint32_t* row, __m256i& left, __m256i& right) {
    // Reads eight bytes, a texel and its right neighbour, so both must be readable.
    auto pair = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + idx[k])); };
    // [l0 r0 l1 r1 | l4 r4 l5 r5] and [l2 r2 l3 r3 | l6 r6 l7 r7]
    const __m256i a = _mm256_setr_m128i(_mm_unpacklo_epi64(pair(0), pair(1)), _mm_unpacklo_epi64(pair(4), pair(5)));
    const __m256i b = _mm256_setr_m128i(_mm_unpacklo_epi64(pair(2), pair(3)), _mm_unpacklo_epi64(pair(6), pair(7)));
    // [l0 l1 r0 r1 | l4 l5 r4 r5], then lefts and rights together.
    const __m256i as = _mm256_shuffle_epi32(a, 0xD8), bs = _mm256_shuffle_epi32(b, 0xD8);
    // The 256-bit unpacks work within each 128-bit half. Samples 4 to 7 were therefore placed in
    // the upper halves, and the result comes out in order 0 to 7.
    left = _mm256_unpacklo_epi64(as, bs);
    right = _mm256_unpackhi_epi64(as, bs);
  };
  sorted(origin, tl, tr);
  sorted(origin + stride, bl, br);
}

// Each lane holds its own sample position, and all lanes advance by eight steps a round. The last
// n % 8 samples are worked out in a separate pass that writes no pixel past out + n.
void bilinear(const SpanSource& s, int32_t x, int32_t y, int32_t dx, int32_t dy, int n, uint32_t* out) {
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i half = _mm256_set1_epi32(0x8000), mask = _mm256_set1_epi32(0x7f), even = _mm256_set1_epi32(0x00ff00ff);
  __m256i xs = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(x), _mm256_mullo_epi32(step, _mm256_set1_epi32(dx))), half);
  __m256i ys = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(y), _mm256_mullo_epi32(step, _mm256_set1_epi32(dy))), half);
  const __m256i step8x = _mm256_set1_epi32(8 * dx), step8y = _mm256_set1_epi32(8 * dy);
  const __m256i stride = _mm256_set1_epi32(int32_t(s.stride));
  // Scalar copies of lane 0's position, for the test on adjacent texels; they must advance
  // together with xs and ys.
  int32_t px = x - 0x8000, py = y - 0x8000;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i wx = _mm256_and_si256(_mm256_srai_epi32(xs, 9), mask);
    const __m256i wy = _mm256_and_si256(_mm256_srai_epi32(ys, 9), mask);
    __m256i tl, tr, bl, br;
    // Eight samples on one row of texels, one texel apart (a picture nearly
    // straight and nearly its own size, as skeletons bend them): their
    // texels are side by side, loaded as they lie. Otherwise gathered.
    const int32_t x0 = px >> 16, y0 = py >> 16;
    // Checking the first and last sample is enough. The steps are even, so a sample's drift from
    // exact one-texel spacing lies between the drifts at the two ends, and its row between their
    // rows. The weights may still differ from lane to lane.
    if (((px + 7 * dx) >> 16) - x0 == 7 && (py + 7 * dy) >> 16 == y0) {
      const uint32_t* row = s.origin + ptrdiff_t(y0) * s.stride + x0;
      tl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
      tr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 1));
      bl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + s.stride));
      br = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + s.stride + 1));
    } else {
      // Offsets are 32-bit lanes, so row * stride + column has to fit in int32_t.
      const __m256i at =
          _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(ys, 16), stride), _mm256_srai_epi32(xs, 16));
      texelsAt(s.origin, s.stride, at, tl, tr, bl, br);
    }
    // Each pixel is split into two 16-bit channels, so its weight is repeated in both halves of
    // the 32-bit lane.
    const __m256i wxBoth = _mm256_or_si256(_mm256_slli_epi32(wx, 16), wx);
    const __m256i wyBoth = _mm256_or_si256(_mm256_slli_epi32(wy, 16), wy);
    const __m256i wxHigh = _mm256_slli_epi16(wxBoth, 8);
    // Blue and red are bytes 0 and 2 of a pixel, and the mask leaves them in 16-bit lanes of their
    // own. Green and alpha, bytes 1 and 3, are shifted down for the same arithmetic and back up
    // when the two are joined.
    const __m256i blueRed = across(down(_mm256_and_si256(tl, even), _mm256_and_si256(bl, even), wyBoth),
                                   down(_mm256_and_si256(tr, even), _mm256_and_si256(br, even), wyBoth), wxBoth, wxHigh);
    const __m256i greenAlpha = across(down(_mm256_srli_epi16(tl, 8), _mm256_srli_epi16(bl, 8), wyBoth),
                                      down(_mm256_srli_epi16(tr, 8), _mm256_srli_epi16(br, 8), wyBoth), wxBoth, wxHigh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(blueRed, _mm256_slli_epi16(greenAlpha, 8)));
    xs = _mm256_add_epi32(xs, step8x);
    ys = _mm256_add_epi32(ys, step8y);
    px += 8 * dx;
    py += 8 * dy;
  }
  if (i < n) {
    // The last few: eight samples, those past the end repeating the last
    // (their texels are inside too), and only the few kept.
    const int left = n - i;
    alignas(32) uint32_t eight[8];
    // With three samples left the lanes are 0, 1, 2, 2, 2, 2, 2, 2, so no texel is read beyond
    // those the real samples need.
    const __m256i lane = _mm256_min_epi32(step, _mm256_set1_epi32(left - 1));
    xs = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(x + i * dx), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dx))), half);
    ys = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(y + i * dy), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dy))), half);
    const __m256i wx = _mm256_and_si256(_mm256_srai_epi32(xs, 9), mask);
    const __m256i wy = _mm256_and_si256(_mm256_srai_epi32(ys, 9), mask);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(ys, 16), stride), _mm256_srai_epi32(xs, 16));
    __m256i tl, tr, bl, br;
    // Gathers without the adjacency test, since repeated samples do not lie side by side.
    texelsAt(s.origin, s.stride, at, tl, tr, bl, br);
    const __m256i wxBoth = _mm256_or_si256(_mm256_slli_epi32(wx, 16), wx);
    const __m256i wyBoth = _mm256_or_si256(_mm256_slli_epi32(wy, 16), wy);
    const __m256i wxHigh = _mm256_slli_epi16(wxBoth, 8);
    const __m256i blueRed = across(down(_mm256_and_si256(tl, even), _mm256_and_si256(bl, even), wyBoth),
                                   down(_mm256_and_si256(tr, even), _mm256_and_si256(br, even), wyBoth), wxBoth, wxHigh);
    const __m256i greenAlpha = across(down(_mm256_srli_epi16(tl, 8), _mm256_srli_epi16(bl, 8), wyBoth),
                                      down(_mm256_srli_epi16(tr, 8), _mm256_srli_epi16(br, 8), wyBoth), wxBoth, wxHigh);
    _mm256_store_si256(reinterpret_cast<__m256i*>(eight), _mm256_or_si256(blueRed, _mm256_slli_epi16(greenAlpha, 8)));
    std::memcpy(out + i, eight, size_t(left) * 4);
  }
}

inline __m256i mulUn8(__m256i a, __m256i b) {
  // At most 255 * 255 + 128 = 65153, which fits an unsigned 16-bit lane.
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(0x80));
  // (t * 257) >> 16 equals (t + (t >> 8)) >> 8, the scalar rounding, in one multiplication. It has
  // to be the unsigned multiply, because t can exceed 32767.
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(0x0101));
}

// Copies word 3, the alpha, over all four channels of each widened pixel; the low and high
// shuffles take one pixel each of every 128-bit half.
inline __m256i alphas(__m256i wide) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(wide, 0xff), 0xff); }

inline __m256i modulate(__m256i s, __m256i colourLo) {
  const __m256i zero = _mm256_setzero_si256();
  // Unpacking and packing both work within 128-bit halves, so the pixels return to their places.
  // Products are at most 255, so the pack does not clip.
  return _mm256_packus_epi16(mulUn8(_mm256_unpacklo_epi8(s, zero), colourLo),
                             mulUn8(_mm256_unpackhi_epi8(s, zero), colourLo));
}

inline __m256i over(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(0xff);
  const __m256i lo =
      mulUn8(_mm256_unpacklo_epi8(d, zero), _mm256_xor_si256(alphas(_mm256_unpacklo_epi8(s, zero)), ones));
  const __m256i hi =
      mulUn8(_mm256_unpackhi_epi8(d, zero), _mm256_xor_si256(alphas(_mm256_unpackhi_epi8(s, zero)), ones));
  // The saturating add matches the scalar version's limit of 255.
  return _mm256_adds_epu8(s, _mm256_packus_epi16(lo, hi));
}

inline bool allOnes(__m256i v) { return _mm256_movemask_epi8(v) == -1; }

// The operation and the multiplication are template parameters, so their tests are settled at
// compile time and not repeated for each group of pixels.
template <SpanOp kOp, bool kModulated>
void combineAll(uint32_t* dst, const uint32_t* src, int n, uint32_t colour) {
  const __m256i colourLo = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(colour)), _mm256_setzero_si256());
  const __m256i alphaMask = _mm256_set1_epi32(int(0xff000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (kModulated) s = modulate(s, colourLo);
    __m256i* to = reinterpret_cast<__m256i*>(dst + i);
    // Comes before the test for transparent pixels, because copying them must overwrite the
    // destination.
    if (kOp == SpanOp::kCopy) {
      _mm256_storeu_si256(to, s);
      continue;
    }
    // Eight zero pixels change nothing under "over" or add, so the destination is neither read nor
    // written. This looks at the pixels after multiplication by the colour.
    if (allOnes(_mm256_cmpeq_epi32(s, _mm256_setzero_si256()))) continue;
    if (kOp == SpanOp::kAdd) {
      _mm256_storeu_si256(to, _mm256_adds_epu8(s, _mm256_loadu_si256(to)));
      continue;
    }
    // With alpha 255 in all eight nothing of the destination stays, so "over" becomes a store.
    if (allOnes(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), alphaMask))) {
      _mm256_storeu_si256(to, s);
      continue;
    }
    _mm256_storeu_si256(to, over(s, _mm256_loadu_si256(to)));
  }
  if (i < n) {
    // The last few through one vector of copies.
    alignas(32) uint32_t s8[8] = {}, d8[8] = {};
    const size_t bytes = size_t(n - i) * 4;
    std::memcpy(s8, src + i, bytes);
    // Needed even where nothing is drawn: the transparent shortcut leaves d8 as it is, and it is
    // copied back below.
    std::memcpy(d8, dst + i, bytes);
    // Recurses once only: with n = 8 the loop takes everything and no remainder is left. The zero
    // padding affects only lanes that are not copied back.
    combineAll<kOp, kModulated>(d8, s8, 8, colour);
    std::memcpy(dst + i, d8, bytes);
  }
}

void combine(uint32_t* dst, const uint32_t* src, int n, SpanOp op, uint32_t colour) {
  // Multiplying by 255 in every channel returns the pixel unchanged, so this colour can skip the
  // work.
  const bool mod = colour != 0xffffffffu;
  switch (op) {
    case SpanOp::kCopy:
      return mod ? combineAll<SpanOp::kCopy, true>(dst, src, n, colour)
                 : combineAll<SpanOp::kCopy, false>(dst, src, n, colour);
    case SpanOp::kOver:
      return mod ? combineAll<SpanOp::kOver, true>(dst, src, n, colour)
                 : combineAll<SpanOp::kOver, false>(dst, src, n, colour);
    case SpanOp::kAdd:
      return mod ? combineAll<SpanOp::kAdd, true>(dst, src, n, colour)
                 : combineAll<SpanOp::kAdd, false>(dst, src, n, colour);
  }
}

void fill(uint32_t* dst, int n, SpanOp op, uint32_t colour) {
  const bool covers = op == SpanOp::kCopy || (op == SpanOp::kOver && colour >> 24 == 0xff);
  // A zero colour has no effect unless it is copied, in which case it clears the pixels.
  if (!covers && colour == 0) return;
  const __m256i s = _mm256_set1_epi32(int(colour));
  const __m256i zero = _mm256_setzero_si256();
  // Every pixel has the same colour, so the kept share is worked out once and serves both the low
  // and the high half of the destination.
  const __m256i keep = _mm256_xor_si256(alphas(_mm256_unpacklo_epi8(s, zero)), _mm256_set1_epi16(0xff));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* to = reinterpret_cast<__m256i*>(dst + i);
    if (covers) {
      _mm256_storeu_si256(to, s);
    } else if (op == SpanOp::kAdd) {
      _mm256_storeu_si256(to, _mm256_adds_epu8(s, _mm256_loadu_si256(to)));
    } else {
      const __m256i d = _mm256_loadu_si256(to);
      const __m256i lo = mulUn8(_mm256_unpacklo_epi8(d, zero), keep);
      const __m256i hi = mulUn8(_mm256_unpackhi_epi8(d, zero), keep);
      _mm256_storeu_si256(to, _mm256_adds_epu8(s, _mm256_packus_epi16(lo, hi)));
    }
  }
  // Fewer than eight pixels remain; SSE2 belongs to the x86-64 baseline, so this needs no check of
  // its own.
  if (i < n) spans::kSse2.fill(dst + i, n - i, op, colour);
}

}  // namespace

namespace spans {
const SpanKernels kAvx2{"avx2", &bilinear, &combine, &fill};
}  // namespace spans

}  // namespace reef

#endif
