// The fast reader of the commonest PNGs gives the pixels they hold, for every
// row filter and chunk layout it takes, as SDL2_image's decoder does; what it
// does not take (or finds damaged) it leaves to that decoder, whose verdict
// Image::decode then gives, but for two faults no decoder gets past.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/data/png_read.h"
#include "engine/data/texture.h"
#include "png_pieces.h"

namespace png = coretest::png;
using reef::Image;

namespace {

struct Decoded {
  bool ok = false;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // Two failures are equal whatever size or pixels they left behind; two successes must agree in
  // size and in every byte.
  bool operator==(const Decoded& o) const { return ok == o.ok && (!ok || (w == o.w && h == o.h && rgba == o.rgba)); }
};

// What SDL2_image's decoder makes of `bytes`, as RGBA rows.
Decoded generalDecode(const std::string& bytes) {
  IMG_Init(IMG_INIT_PNG);
  Decoded d;
  // The final 1 makes SDL_image close the stream itself, on failure too, so no path here has to
  // free it.
  SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
  if (!loaded) return d;
  // RGBA32 names the byte order in memory, R G B A on either endianness, so the bytes compare
  // directly with the fast reader's.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return d;
  d.ok = true;
  d.w = rgba->w;
  d.h = rgba->h;
  for (int y = 0; y < rgba->h; ++y) {
    // Rows are copied one at a time because `pitch` may exceed w * 4, and the padding must not
    // enter the comparison.
    const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    d.rgba.insert(d.rgba.end(), row, row + rgba->w * 4);
  }
  SDL_FreeSurface(rgba);
  return d;
}

Decoded imageDecode(const std::string& bytes) {
  Image image;
  Decoded d;
  d.ok = image.decode(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  d.w = image.width();
  d.h = image.height();
  // The pixels are read only after a successful decode; the size_t cast keeps the product out of
  // int.
  if (d.ok) d.rgba.assign(image.data(), image.data() + size_t(d.w) * d.h * 4);
  return d;
}

// The default limit is far above any picture made here, so a test that does not pass one never
// meets it.
Decoded fastDecode(const std::string& bytes, long long maxPixels = 1LL << 40) {
  Decoded d;
  d.ok = reef::readCommonPng(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), maxPixels, d.w,
                             d.h, d.rgba);
  return d;
}

// A w x h picture of `bpp` bytes a pixel: smooth gradients, flat runs and
// noise, so that every filter meets every kind of neighbour.
std::vector<uint8_t> picture(int w, int h, int bpp) {
  std::vector<uint8_t> px(size_t(w) * h * bpp);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bpp; ++c) {
        // The fixed seed gives the same picture on each run. The generator steps for every byte,
        // used or not, and the noise below takes the top 8 bits because the low bits of such a
        // generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        uint8_t v = uint8_t(x * 7 + y * 3 + c * 50);  // gradient
        // Patches are 5 wide and 4 high: x 5..9 with y 0..3 gives (1 + 0) % 3 == 1, so channels 0
        // to 3 hold 10, 50, 90 and 130 there.
        if ((x / 5 + y / 4) % 3 == 1) v = uint8_t(40 * c + 10);  // flat patches
        if ((x + y) % 7 == 0) v = uint8_t(seed >> 24);  // noise
        px[(size_t(y) * w + x) * bpp + c] = v;
      }
  return px;
}

// Picks whichever of left, up and upper-left is nearest to a + b - c, with ties going to left,
// then up. For 10, 20, 15 the estimate is 15, the distances are 5, 5, 0, and the result is 15. The
// order of ties is part of the format: a different one would yield other bytes.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows of `px` filtered as the PNG format defines, row y with filter
// filters[y % size], each row led by its filter byte.
std::string filtered(const std::vector<uint8_t>& px, int w, int h, int bpp, const std::vector<int>& filters) {
  const size_t stride = size_t(w) * bpp;
  std::string raw;
  for (int y = 0; y < h; ++y) {
    const int f = filters[size_t(y) % filters.size()];
    raw += char(f);
    const uint8_t* row = px.data() + size_t(y) * stride;
    // The first row has no row above; its missing neighbours count as 0, as do those left of the
    // first pixel.
    const uint8_t* up = y ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // One step left is `bpp` bytes, the same channel of the previous pixel. Neighbours come from
      // the unfiltered picture, since a reader has already restored them when it needs them.
      const int a = i >= size_t(bpp) ? row[i - bpp] : 0, b = up ? up[i] : 0,
                c = up && i >= size_t(bpp) ? up[i - bpp] : 0;
      // The average is taken in int: 200 and 100 give 150, where an 8-bit sum would wrap to 44 and
      // give 22.
      const int predicted = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? paeth(a, b, c) : 0;
      // The difference is kept modulo 256: a byte 5 predicted as 10 is stored as 251, and adding
      // 10 back wraps to 5.
      raw += char(uint8_t(row[i] - predicted));
    }
  }
  return raw;
}

// compressBound gives the largest size the output can need, so compress2 does not run out of room;
// it then sets `size` to the length really used, and the resize drops the rest.
std::string zlibOf(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                      uLong(raw.size()), 6),
            Z_OK);
  out.resize(size);
  return out;
}

// The defaults describe a plain well-formed file; the helpers below each change only what their
// case is about.
struct Layout {
  std::string before;  ///< Chunks between the header and the data.
  int parts = 1;       ///< IDAT chunks the data is cut into.
  std::string between;  ///< A chunk between the first two IDATs (not allowed).
  bool ended = true;    ///< An IEND.
};

Layout chunksBefore(std::string chunks) {
  Layout l;
  l.before = std::move(chunks);
  return l;
}

// `between` goes in after the first IDAT, so it separates data only when `parts` is at least 2.
Layout inParts(int parts, std::string between = "") {
  Layout l;
  l.parts = parts;
  l.between = std::move(between);
  return l;
}

Layout unended() {
  Layout l;
  l.ended = false;
  return l;
}

// Nothing checks that the size, colour type and depth fit `zdata`. The declining cases rely on
// this to build headers that contradict their data, while the chunk checksums stay right.
std::string pngOf(int w, int h, int colour, const std::string& zdata, const Layout& layout = Layout(), int depth = 8,
                  int interlace = 0) {
  std::string out = png::kSignature + png::chunk("IHDR", png::be32(uint32_t(w)) + png::be32(uint32_t(h)) +
                                                             char(depth) + char(colour) + '\0' + '\0' +
                                                             char(interlace));
  out += layout.before;
  // Rounded up so that the parts cover all the data: 10 bytes in 3 parts make 4, 4 and 2.
  const size_t part = (zdata.size() + size_t(layout.parts) - 1) / size_t(layout.parts);
  for (int i = 0; i < layout.parts; ++i) {
    // substr throws when it starts past the end, which 1 byte in 3 parts would do at the third
    // (start 2); the min turns such a part into an empty IDAT.
    out += png::chunk("IDAT", zdata.substr(std::min(zdata.size(), size_t(i) * part), part));
    if (i == 0) out += layout.between;
  }
  if (layout.ended) out += png::chunk("IEND", "");
  return out;
}

// The picture as RGBA, as both decoders must give it.
Decoded expected(const std::vector<uint8_t>& px, int w, int h, int bpp) {
  Decoded d;
  d.ok = true;
  d.w = w;
  d.h = h;
  // RGB pixels get an alpha of 255, since both decoders are asked for RGBA.
  for (size_t i = 0; i < px.size(); i += size_t(bpp)) {
    d.rgba.insert(d.rgba.end(), px.begin() + long(i), px.begin() + long(i) + 3);
    d.rgba.push_back(bpp == 4 ? px[i + 3] : 255);
  }
  return d;
}

}  // namespace

TEST(FastPngReader, ReadsEveryRowFilterAndChunkLayoutAsTheGeneralDecoderDoes) {
  if (!reef::haveFastPngReader()) GTEST_SKIP() << "built without the fast reader";
  const int w = 37, h = 23;  // odd, so rows end between whole vectors
  struct Filters {
    const char* name;
    std::vector<int> rows;
  };
  // The mixed set starts with Paeth on the first row, where nothing lies above, and gives each row
  // a different filter from the one before it.
  const std::vector<Filters> filterSets = {
      {"none", {0}}, {"sub", {1}}, {"up", {2}}, {"average", {3}}, {"paeth", {4}}, {"each in turn", {4, 3, 2, 1, 0}}};
  struct Chunks {
    const char* name;
    Layout layout;
  };
  // The length is given because the text contains a zero byte that would end a C string: 7 + 1 +
  // 12 = 20.
  const std::string text = png::chunk("tEXt", std::string("Comment\0made by hand", 20));
  std::string damagedNote = text;
  // A chunk ends with its 4-byte checksum. The note carries no pixels, so all three decoders must
  // still give the picture.
  damagedNote.replace(damagedNote.size() - 4, 4, "XXXX");
  const std::vector<Chunks> layouts = {
      {"one data chunk", Layout()},
      {"data in three chunks", inParts(3)},
      {"colour notes and text", chunksBefore(png::chunk("gAMA", png::be32(45455)) + png::chunk("sRGB", std::string(1, '\0')) +
                                           text + png::chunk("pHYs", png::be32(2835) + png::be32(2835) + '\1'))},
      {"a damaged note (its checksum wrong)", chunksBefore(damagedNote)},
  };
  for (int colour : {6, 2}) {
    const int bpp = colour == 6 ? 4 : 3;
    const std::vector<uint8_t> px = picture(w, h, bpp);
    for (const Filters& f : filterSets)
      for (const Chunks& c : layouts) {
        SCOPED_TRACE(std::string(colour == 6 ? "RGBA, " : "RGB, ") + f.name + ", " + c.name);
        const std::string bytes = pngOf(w, h, colour, zlibOf(filtered(px, w, h, bpp, f.rows)), c.layout);
        // The truth comes from the source picture, not from a decoder, so a mistake shared by two
        // decoders would still be caught.
        const Decoded truth = expected(px, w, h, bpp);
        EXPECT_TRUE(generalDecode(bytes) == truth) << "the general decoder disagrees with the picture";
        EXPECT_TRUE(fastDecode(bytes) == truth);
        EXPECT_TRUE(imageDecode(bytes) == truth);
      }
    // A palette in a true-colour picture is only a suggestion.
    const std::string suggested = pngOf(w, h, colour, zlibOf(filtered(px, w, h, bpp, {4})),
                                        chunksBefore(png::chunk("PLTE", std::string(9, '\x40'))));
    EXPECT_TRUE(fastDecode(suggested) == expected(px, w, h, bpp));
  }
}

// Each a picture the fast reader must decline; Image::decode then gives
// whatever the general decoder gives (pixels, or a failure).
TEST(FastPngReader, DeclinesWhatItDoesNotTakeAndTheGeneralDecoderDecides) {
  if (!reef::haveFastPngReader()) GTEST_SKIP() << "built without the fast reader";
  const int w = 9, h = 6;
  const std::vector<uint8_t> rgba = picture(w, h, 4);
  const std::string raw = filtered(rgba, w, h, 4, {4, 1});
  const std::string z = zlibOf(raw);
  const std::string good = pngOf(w, h, 6, z);
  ASSERT_TRUE(fastDecode(good).ok);

  auto withByte = [](std::string s, size_t at, char v) {
    s[at] = v;
    return s;
  };
  const size_t idatData = 8 + 25 + 8;  // the first IDAT's data
  std::vector<uint8_t> grey(size_t(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 5);
  std::string badFilter = raw;
  badFilter[0] = 5;
  std::vector<uint8_t> wide(size_t(w) * h * 8, 0x33);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"16 bits a channel", pngOf(w, h, 6, zlibOf(filtered(wide, w, h, 8, {0})), Layout(), 16)},
      {"grey", pngOf(w, h, 0, zlibOf(filtered(grey, w, h, 1, {0})))},
      {"palette", png::makePng(2, 1, 8, 3, {std::string("\0\1", 2)}, png::chunk("PLTE", std::string("\xff\0\0\0\xff\0", 6)))},
      {"a colour key", pngOf(w, h, 2, zlibOf(filtered(picture(w, h, 3), w, h, 3, {0})),
                             chunksBefore(png::chunk("tRNS", std::string("\0\1\0\2\0\3", 6))))},
      {"interlaced", pngOf(w, h, 6, z, Layout(), 8, 1)},
      {"data checksum wrong", withByte(good, good.size() - 12 - 1, 'x')},
      {"header checksum wrong", withByte(good, 8 + 8 + 13, 'x')},
      {"stream checksum wrong", pngOf(w, h, 6, withByte(z, z.size() - 1, char(z.back() ^ 1)))},
      {"stream cut short", pngOf(w, h, 6, z.substr(0, z.size() / 2))},
      {"more rows than the header says", pngOf(w, h - 1, 6, z)},
      {"fewer rows than the header says", pngOf(w, h + 40, 6, z)},
      {"an unknown row filter", pngOf(w, h, 6, zlibOf(badFilter))},
      {"no data", png::kSignature + good.substr(8, 25) + png::chunk("IEND", "")},
      {"no end", pngOf(w, h, 6, z, unended())},
      {"data chunks apart", pngOf(w, h, 6, z, inParts(2, png::chunk("tEXt", std::string("a\0b", 3))))},
      {"an unknown critical chunk", pngOf(w, h, 6, z, chunksBefore(png::chunk("ABCD", "x")))},
      {"a chunk type not of letters", pngOf(w, h, 6, z, chunksBefore(png::chunk("g{MA", "abcd")))},
      {"no width", pngOf(0, h, 6, z)},
      {"cut inside a chunk", good.substr(0, idatData + 4)},
      {"not a PNG", std::string("GIF89a") + std::string(40, '\0')},
  };
  // Two faults no decoder gets past are refused by the fast reader itself,
  // so the general decoder is not asked to make a second picture of them.
  const std::set<std::string> refusedHere = {"fewer rows than the header says", "an unknown row filter"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(fastDecode(c.bytes).ok);
    bool damaged = true;
    int dw = 0, dh = 0;
    std::vector<uint8_t> px;
    reef::readCommonPng(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), 1LL << 40, dw, dh,
                        px, &damaged);
    EXPECT_EQ(damaged, refusedHere.count(c.name) == 1);
    if (damaged) {
      EXPECT_FALSE(generalDecode(c.bytes).ok);
    }
    EXPECT_TRUE(imageDecode(c.bytes) == generalDecode(c.bytes));
  }
  // Larger than allowed: declined before anything is inflated.
  EXPECT_FALSE(fastDecode(good, w * h - 1).ok);
  EXPECT_TRUE(fastDecode(good, w * h).ok);
}

// Every picture of the placeholder pack: the fast reader takes them and
// gives what the general decoder gives.
TEST(FastPngReader, ReadsThePackAsTheGeneralDecoderDoes) {
  namespace fs = std::filesystem;
  if (!reef::haveFastPngReader()) GTEST_SKIP() << "built without the fast reader";
  if (!fs::is_directory(TL_PACK_DIR)) GTEST_SKIP() << "no pack at " << TL_PACK_DIR;
  int pictures = 0, taken = 0;
  for (const auto& e : fs::recursive_directory_iterator(TL_PACK_DIR)) {
    if (e.path().extension() != ".png") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().filename().string());
    ++pictures;
    // A declined picture is not compared here; it leaves `taken` behind `pictures`, which the last
    // check reports.
    const Decoded fast = fastDecode(bytes);
    if (fast.ok) ++taken;
    if (fast.ok) {
      EXPECT_TRUE(fast == generalDecode(bytes));
    }
  }
  // Guards the next check, which an empty directory would pass with 0 == 0.
  EXPECT_GT(pictures, 100);
  EXPECT_EQ(taken, pictures) << "every placeholder picture is 8-bit RGBA";
}
