#include "engine/data/png_read.h"

#include <cstdlib>
#include <cstring>

#if TL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace reef {

#if TL_HAVE_LIBDEFLATE

namespace {

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool isType(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Chunk types are four ASCII letters; anything else is a damaged file.
bool validType(const unsigned char* type) {
  for (int i = 0; i < 4; ++i)
    if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
  return true;
}

// Row filters, undone in place. `prev` is the row above, unfiltered (null
// for the first row, which counts as zeros above).
void undoSub(uint8_t* r, size_t stride, size_t bpp) {
  for (size_t i = bpp; i < stride; ++i) r[i] = uint8_t(r[i] + r[i - bpp]);
}

void undoUp(uint8_t* r, const uint8_t* prev, size_t stride) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= stride; i += 16) {
    const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), sum);
  }
#endif
  for (; i < stride; ++i) r[i] = uint8_t(r[i] + prev[i]);
}

void undoAverage(uint8_t* r, const uint8_t* prev, size_t stride, size_t bpp) {
  if (!prev) {
    for (size_t i = bpp; i < stride; ++i) r[i] = uint8_t(r[i] + (r[i - bpp] >> 1));
    return;
  }
  for (size_t i = 0; i < bpp; ++i) r[i] = uint8_t(r[i] + (prev[i] >> 1));
  for (size_t i = bpp; i < stride; ++i) r[i] = uint8_t(r[i] + ((r[i - bpp] + prev[i]) >> 1));
}

#if defined(__SSE2__)
// A pixel at a time, its channels side by side in 16-bit lanes: the left
// pixel's result is the next one's input, so pixels cannot go in parallel.
template <size_t Bpp>
void undoPaeth(uint8_t* r, const uint8_t* prev, size_t pixels) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;  // left and upper left
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t above = 0, here = 0;
    std::memcpy(&above, prev + i * Bpp, Bpp);
    std::memcpy(&here, r + i * Bpp, Bpp);
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(above)), zero);
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(here)), zero);
    // With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, |p - c| = |(b - c) + (a - c)|.
    __m128i pa = _mm_sub_epi16(b, c), pb = _mm_sub_epi16(a, c);
    __m128i pc = _mm_add_epi16(pa, pb);
    pa = _mm_max_epi16(pa, _mm_sub_epi16(zero, pa));
    pb = _mm_max_epi16(pb, _mm_sub_epi16(zero, pb));
    pc = _mm_max_epi16(pc, _mm_sub_epi16(zero, pc));
    // a when it is nearest (ties to a), else b when nearer than c (ties to b), else c.
    const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
    const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i predicted = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
    const __m128i out = _mm_and_si128(_mm_add_epi16(x, predicted), _mm_set1_epi16(0xFF));
    const uint32_t result = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
    std::memcpy(r + i * Bpp, &result, Bpp);
    a = out;
    c = b;
  }
}
#endif

uint8_t paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

void undoPaeth(uint8_t* r, const uint8_t* prev, size_t stride, size_t bpp) {
  if (!prev) return undoSub(r, stride, bpp);  // nothing above: the left byte
#if defined(__SSE2__)
  if (bpp == 4) return undoPaeth<4>(r, prev, stride / 4);
  if (bpp == 3) return undoPaeth<3>(r, prev, stride / 3);
#endif
  for (size_t i = 0; i < bpp; ++i) r[i] = uint8_t(r[i] + prev[i]);
  for (size_t i = bpp; i < stride; ++i) r[i] = uint8_t(r[i] + paethPredictor(r[i - bpp], prev[i], prev[i - bpp]));
}

// Undoes every row's filter in `data` (rows of 1 + stride bytes); false on
// a filter that does not exist.
bool undoFilters(uint8_t* data, size_t stride, size_t rows, size_t bpp) {
  const uint8_t* prev = nullptr;
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = data + y * (stride + 1);
    uint8_t* r = row + 1;
    switch (row[0]) {
      case 0:
        break;
      case 1:
        undoSub(r, stride, bpp);
        break;
      case 2:
        if (prev) undoUp(r, prev, stride);
        break;
      case 3:
        undoAverage(r, prev, stride, bpp);
        break;
      case 4:
        undoPaeth(r, prev, stride, bpp);
        break;
      default:
        return false;
    }
    prev = r;
  }
  return true;
}

bool read(const unsigned char* bytes, size_t size, long long maxPixels, int& width, int& height,
          std::vector<uint8_t>& rgba, bool& damaged) {
  if (size < 8 + 25 || std::memcmp(bytes, kPngSignature, 8) != 0) return false;
  uint32_t w = 0, h = 0;
  size_t bpp = 0;
  const unsigned char* idat = nullptr;  // the first IDAT's data, when it is the only one
  size_t idatSize = 0;
  std::vector<unsigned char> joined;  // several IDATs' data, joined
  int idats = 0;
  bool afterIdat = false, ended = false;
  for (size_t pos = 8; !ended;) {
    if (size - pos < 12) return false;
    const uint32_t length = be32(bytes + pos);
    if (length > 0x7FFFFFFFu || length > size - pos - 12) return false;
    const unsigned char* type = bytes + pos + 4;
    const unsigned char* data = type + 4;
    if (!validType(type)) return false;
    const bool critical = !(type[0] & 0x20);
    if (critical && libdeflate_crc32(0, type, length + 4) != be32(data + length)) return false;
    if (pos == 8) {
      if (!isType(type, "IHDR") || length != 13) return false;
      w = be32(data);
      h = be32(data + 4);
      const unsigned depth = data[8], colour = data[9];
      if (depth != 8 || (colour != 2 && colour != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;
      if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
      if (static_cast<long long>(w) * h > maxPixels) return false;
      bpp = colour == 6 ? 4 : 3;
    } else if (isType(type, "IDAT")) {
      if (afterIdat) return false;  // IDATs must follow one another
      if (++idats == 1) {
        idat = data;
        idatSize = length;
      } else {
        if (idats == 2) joined.assign(idat, idat + idatSize);
        joined.insert(joined.end(), data, data + length);
      }
    } else {
      if (idats) afterIdat = true;
      if (isType(type, "IEND")) {
        ended = true;
      } else if (isType(type, "tRNS") || isType(type, "IHDR")) {
        return false;  // a colour key is the general decoder's
      } else if (critical && !isType(type, "PLTE")) {
        return false;  // a palette is only a suggestion here
      }
    }
    pos += size_t(length) + 12;
  }
  if (!idats) return false;
  if (idats > 1) {
    idat = joined.data();
    idatSize = joined.size();
  }

  const size_t stride = size_t(w) * bpp;
  const size_t filtered = size_t(h) * (stride + 1);
  std::vector<uint8_t> data(filtered);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return false;
  size_t got = 0;
  const libdeflate_result rc = libdeflate_zlib_decompress(inflater, idat, idatSize, data.data(), filtered, &got);
  libdeflate_free_decompressor(inflater);
  // A whole stream that ends before the last row, or a filter that does not
  // exist: no decoder reads the picture.
  if (rc == LIBDEFLATE_SUCCESS && got < filtered) damaged = true;
  if (rc != LIBDEFLATE_SUCCESS || got != filtered) return false;
  if (!undoFilters(data.data(), stride, h, bpp)) {
    damaged = true;
    return false;
  }

  if (bpp == 4) {
    // Rows close up over their filter bytes, in place.
    for (size_t y = 0; y < h; ++y) std::memmove(data.data() + y * stride, data.data() + y * (stride + 1) + 1, stride);
    data.resize(size_t(h) * stride);
    rgba = std::move(data);
  } else {
    rgba.resize(size_t(w) * h * 4);
    uint8_t* out = rgba.data();
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* in = data.data() + y * (stride + 1) + 1;
      for (size_t x = 0; x < w; ++x, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
      }
    }
  }
  width = int(w);
  height = int(h);
  return true;
}

}  // namespace

bool haveFastPngReader() { return true; }

bool readCommonPng(const unsigned char* bytes, size_t size, long long maxPixels, int& width, int& height,
                   std::vector<uint8_t>& rgba, bool* damaged) {
  rgba.clear();  // filled only once the whole picture is read
  bool found = false;
  const bool ok = bytes && read(bytes, size, maxPixels, width, height, rgba, found);
  if (damaged) *damaged = found;
  return ok;
}

#else

bool haveFastPngReader() { return false; }

bool readCommonPng(const unsigned char*, size_t, long long, int&, int&, std::vector<uint8_t>& rgba, bool* damaged) {
  rgba.clear();
  if (damaged) *damaged = false;
  return false;
}

#endif

}  // namespace reef
