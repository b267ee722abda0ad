// SSE2 versions of the span kernels: the same results as the scalar ones,
// to the bit, four pixels at a time.
#include "engine/render/spans.h"

#if defined(__x86_64__)

#include <emmintrin.h>

namespace reef {

namespace {

// Bilinear samples four at a time, channels two by two: blue and red in the
// 16-bit halves of each pixel's lane, then green and alpha. Down each column
// first (top * 128 + (bottom - top) * wy stays within 16 bits), then across:
// floor((128 left + (right - left) wx) / 16384), the product's division by
// 128 taken from its high half and its bit 7 (pixman's weights, exactly).
inline __m128i across(__m128i left, __m128i right, __m128i wx, __m128i wxHigh) {
  // Both inputs lie in 0 to 32640 (255 * 128), so the difference fits a signed 16-bit lane
  // whichever side is larger.
  const __m128i d = _mm_sub_epi16(right, left);
  // wxHigh is wx * 256, so the high half is floor(d * wx / 256). Doubling it leaves bit 0 free for
  // the bit that the division by 256 dropped.
  const __m128i high = _mm_slli_epi16(_mm_mulhi_epi16(d, wxHigh), 1);
  // The low half of the product is enough to find bit 7. With d = -384 and wx = 1 the high half
  // gives -2, doubled to -4, and this bit is 1, making -3, which is -384 / 128 exactly.
  const __m128i bit = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(d, wx), 7), _mm_set1_epi16(1));
  return _mm_srli_epi16(_mm_add_epi16(left, _mm_or_si128(high, bit)), 7);
}

inline __m128i down(__m128i top, __m128i bottom, __m128i wy) {
  // The products wrap only if a weight exceeds 7 bits: 255 * 127 = 32385 still fits a signed lane.
  return _mm_add_epi16(_mm_slli_epi16(top, 7), _mm_mullo_epi16(_mm_sub_epi16(bottom, top), wy));
}

inline __m128i blend4(__m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i wx, __m128i wy) {
  const __m128i even = _mm_set1_epi32(0x00ff00ff);
  // Weights are at most 127, so wx * 256 stays positive as a signed 16-bit number, as the signed
  // high multiply in across needs.
  const __m128i wxHigh = _mm_slli_epi16(wx, 8);
  const __m128i br0 = across(down(_mm_and_si128(tl, even), _mm_and_si128(bl, even), wy),
                             down(_mm_and_si128(tr, even), _mm_and_si128(br, even), wy), wx, wxHigh);
  const __m128i ga0 = across(down(_mm_srli_epi16(tl, 8), _mm_srli_epi16(bl, 8), wy),
                             down(_mm_srli_epi16(tr, 8), _mm_srli_epi16(br, 8), wy), wx, wxHigh);
  return _mm_or_si128(br0, _mm_slli_epi16(ga0, 8));
}

// Left and right texels of four samples' rows, from each one's pair.
inline void pairs(const uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d, __m128i& left,
                  __m128i& right) {
  // Each load takes two neighbouring texels, left then right. Interleaving gives a0 b0 a1 b1, so
  // the 64-bit unpacks below can gather all the left texels and all the right ones in sample
  // order.
  const __m128i ab = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
  const __m128i cd = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)));
  left = _mm_unpacklo_epi64(ab, cd);
  right = _mm_unpackhi_epi64(ab, cd);
}

// Coordinates are 16.16 fixed point. Nothing here clamps them, so the caller must pass a span
// whose every sample has its 2 by 2 texels readable, the next column and the next row included.
void bilinear(const SpanSource& s, int32_t x, int32_t y, int32_t dx, int32_t dy, int n, uint32_t* out) {
  // Texel centres lie at half units, so half is taken off before splitting into texel and weight:
  // x = 0x14000 becomes 0xc000, which is texel 0 with weight 96 of 128.
  const __m128i half = _mm_set1_epi32(0x8000), mask = _mm_set1_epi32(0x7f);
  __m128i xs = _mm_sub_epi32(_mm_setr_epi32(x, x + dx, x + 2 * dx, x + 3 * dx), half);
  __m128i ys = _mm_sub_epi32(_mm_setr_epi32(y, y + dy, y + 2 * dy, y + 3 * dy), half);
  const __m128i step4x = _mm_set1_epi32(4 * dx), step4y = _mm_set1_epi32(4 * dy);
  // The first lane of xs and ys, kept as plain integers too for working out addresses. Both forms
  // must advance by the same four steps.
  int32_t px = x - 0x8000, py = y - 0x8000;
  const ptrdiff_t stride = s.stride;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i wx = _mm_and_si128(_mm_srai_epi32(xs, 9), mask), wy = _mm_and_si128(_mm_srai_epi32(ys, 9), mask);
    const uint32_t* r0 = s.origin + (py >> 16) * stride + (px >> 16);
    __m128i tl, tr, bl, br;
    // Testing the first and last sample is enough. With even steps, a total advance of exactly
    // three texels forces the middle ones onto texels 1 and 2, even when scaled: positions 0.9,
    // 1.6, 2.3, 3.0 still touch 0, 1, 2, 3.
    if (((px + 3 * dx) >> 16) - (px >> 16) == 3 && (py + 3 * dy) >> 16 == py >> 16) {
      // Side by side on one row of texels: loaded as they lie.
      tl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
      tr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 1));
      bl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + stride));
      br = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + stride + 1));
    } else {
      const uint32_t* r1 = s.origin + ((py + dy) >> 16) * stride + ((px + dx) >> 16);
      const uint32_t* r2 = s.origin + ((py + 2 * dy) >> 16) * stride + ((px + 2 * dx) >> 16);
      const uint32_t* r3 = s.origin + ((py + 3 * dy) >> 16) * stride + ((px + 3 * dx) >> 16);
      pairs(r0, r1, r2, r3, tl, tr);
      pairs(r0 + stride, r1 + stride, r2 + stride, r3 + stride, bl, br);
    }
    // Each 32-bit lane carries two channels in its 16-bit halves, so the pixel's weight is needed
    // in both.
    const __m128i wxBoth = _mm_or_si128(_mm_slli_epi32(wx, 16), wx), wyBoth = _mm_or_si128(_mm_slli_epi32(wy, 16), wy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), blend4(tl, tr, bl, br, wxBoth, wyBoth));
    xs = _mm_add_epi32(xs, step4x);
    ys = _mm_add_epi32(ys, step4y);
    px += 4 * dx;
    py += 4 * dy;
  }
  // The scalar kernel takes off the half texel itself, so it is given back here.
  if (i < n) spans::kScalar.bilinear(s, px + 0x8000, py + 0x8000, dx, dy, n - i, out + i);
}

// a * b / 255 rounded, in 16-bit lanes (the blending's own rounding).
inline __m128i mulUn8(__m128i a, __m128i b) {
  // At most 255 * 255 + 128 = 65153, which fits only as unsigned, hence the unsigned high multiply
  // after it. 128 * 255 gives 32768 here and 128 at the end.
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(0x80));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(0x0101));
}

// Each pixel's alpha in all four of its 16-bit lanes.
inline __m128i alphas(__m128i wide) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, 0xff), 0xff); }

// colourLo holds the widened colour twice, so the same register serves both halves of s.
inline __m128i modulate(__m128i s, __m128i colourLo) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(mulUn8(_mm_unpacklo_epi8(s, zero), colourLo), mulUn8(_mm_unpackhi_epi8(s, zero), colourLo));
}

// s over d for four pixels.
inline __m128i over(__m128i s, __m128i d) {
  // XOR with 0xff is 255 - alpha for a byte value: 192 becomes 63.
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(0xff);
  const __m128i lo = mulUn8(_mm_unpacklo_epi8(d, zero), _mm_xor_si128(alphas(_mm_unpacklo_epi8(s, zero)), ones));
  const __m128i hi = mulUn8(_mm_unpackhi_epi8(d, zero), _mm_xor_si128(alphas(_mm_unpackhi_epi8(s, zero)), ones));
  // s is added unscaled, so its colours must already be multiplied by its alpha. With s at 128 in
  // alpha and channel over 200, d keeps 100 and the sum is 228.
  return _mm_adds_epu8(s, _mm_packus_epi16(lo, hi));
}

// The operation and modulation are template arguments, so their tests are settled at compile time
// and not repeated for every four pixels.
template <SpanOp kOp, bool kModulated>
void combineAll(uint32_t* dst, const uint32_t* src, int n, uint32_t colour) {
  const __m128i colourLo = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), _mm_setzero_si128());
  const __m128i alphaMask = _mm_set1_epi32(int(0xff000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (kModulated) s = modulate(s, colourLo);
    __m128i* to = reinterpret_cast<__m128i*>(dst + i);
    // Must come before the test for empty samples: a copy writes transparent pixels too.
    if (kOp == SpanOp::kCopy) {
      _mm_storeu_si128(to, s);
      continue;
    }
    // Nothing to add: transparent samples leave the pixels as they are.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xffff) continue;
    if (kOp == SpanOp::kAdd) {
      _mm_storeu_si128(to, _mm_adds_epu8(s, _mm_loadu_si128(to)));
      continue;
    }
    // Only a shortcut: over would keep nothing of d under alpha 255. One translucent pixel among
    // the four sends them all through over.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), alphaMask)) == 0xffff) {
      _mm_storeu_si128(to, s);  // opaque: covers
      continue;
    }
    _mm_storeu_si128(to, over(s, _mm_loadu_si128(to)));
  }
  if (i < n) spans::kScalar.combine(dst + i, src + i, n - i, kOp, kModulated ? colour : 0xffffffffu);
}

void combine(uint32_t* dst, const uint32_t* src, int n, SpanOp op, uint32_t colour) {
  // Multiplying by 255 returns each channel unchanged, so opaque white can skip the modulation.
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
  // Adding zero or laying it over changes nothing, but a copy of colour 0 still has to clear the
  // pixels.
  if (!covers && colour == 0) return;
  const __m128i s = _mm_set1_epi32(int(colour));
  const __m128i zero = _mm_setzero_si128();
  // The colour is the same for every pixel, so what the destination keeps is worked out once, and
  // the low half serves both halves of d.
  const __m128i keep = _mm_xor_si128(alphas(_mm_unpacklo_epi8(s, zero)), _mm_set1_epi16(0xff));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i* to = reinterpret_cast<__m128i*>(dst + i);
    if (covers) {
      _mm_storeu_si128(to, s);
    } else if (op == SpanOp::kAdd) {
      _mm_storeu_si128(to, _mm_adds_epu8(s, _mm_loadu_si128(to)));
    } else {
      const __m128i d = _mm_loadu_si128(to);
      const __m128i lo = mulUn8(_mm_unpacklo_epi8(d, zero), keep), hi = mulUn8(_mm_unpackhi_epi8(d, zero), keep);
      _mm_storeu_si128(to, _mm_adds_epu8(s, _mm_packus_epi16(lo, hi)));
    }
  }
  // The last one to three pixels, or the whole span when n is below four.
  if (i < n) spans::kScalar.fill(dst + i, n - i, op, colour);
}

}  // namespace

namespace spans {
const SpanKernels kSse2{"sse2", &bilinear, &combine, &fill};
}  // namespace spans

}  // namespace reef

#endif
