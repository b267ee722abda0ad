#include "engine/render/png.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/data/png_read.h"
#include "engine/data/texture.h"
#include "engine/base/workers.h"
#include "engine/render/software_renderer.h"

#if TL_HAVE_ZLIB
#include <zlib.h>
#endif
#if TL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace reef {

namespace {

#if TL_HAVE_ZLIB

// Most significant byte first, the order both PNG fields and the zlib checksum use.
void put32(std::vector<unsigned char>& out, uint32_t v) {
  const unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

void chunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, size_t size) {
  put32(out, uint32_t(size));
  // The CRC covers the type and the data but not the length, so its start is taken after the
  // length is written.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  put32(out, uint32_t(crc32(0, out.data() + start, uInt(size + 4))));
}

// Rows of straight RGBA bytes to encode, one at a time.
struct Rows {
  int width = 0, height = 0;
  std::function<void(int y, unsigned char* rgba)> row;
};

#if !TL_HAVE_LIBDEFLATE

// One band of rows, filtered and deflated on its own (raw deflate, ending on
// a byte boundary unless it is the last), with the checksum of its input.
struct Band {
  int first = 0, last = 0;
  bool final = false;
  std::vector<unsigned char> deflated;
  // 1 is Adler-32's starting value, not 0.
  uLong adler = 1;
  size_t inputSize = 0;
  bool ok = false;
};

// Filter "up" (each byte minus the one above) suits game frames: large flat
// and vertically repeating areas, at little cost.
void compressBand(const Rows& rows, Band& band) {
  const size_t stride = size_t(rows.width) * 4;
  z_stream z{};
  // Fastest compression; size stays close to the default's on game frames.
  if (deflateInit2(&z, 2, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  std::vector<unsigned char> row(stride + 1), here(stride), above(stride);
  if (band.first > 0) rows.row(band.first - 1, above.data());
  // The output grows as it fills (a frame compresses to a small part of
  // its pixels).
  band.deflated.resize(std::max<size_t>(4096, stride * size_t(band.last - band.first) / 8));
  size_t used = 0;
  bool ok = true;
  for (int y = band.first; y < band.last && ok; ++y) {
    rows.row(y, here.data());
    if (y == 0) {
      row[0] = 0;  // no filter: nothing above
      std::memcpy(&row[1], here.data(), stride);
    } else {
      row[0] = 2;
      for (size_t i = 0; i < stride; ++i) row[1 + i] = uint8_t(here[i] - above[i]);
    }
    here.swap(above);
    band.adler = adler32(band.adler, row.data(), uInt(row.size()));
    band.inputSize += row.size();
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    const bool lastRow = y + 1 == band.last;
    const int flush = !lastRow ? Z_NO_FLUSH : band.final ? Z_FINISH : Z_FULL_FLUSH;
    for (;;) {
      if (used == band.deflated.size()) band.deflated.resize(band.deflated.size() * 2);
      z.next_out = band.deflated.data() + used;
      z.avail_out = uInt(std::min<size_t>(band.deflated.size() - used, 1u << 30));
      const size_t before = z.avail_out;
      const int rc = deflate(&z, flush);
      used += before - z.avail_out;
      if (rc == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      // Done with this row once its input is in and deflate has room left.
      if (z.avail_in == 0 && z.avail_out > 0 && (flush == Z_NO_FLUSH || rc == Z_STREAM_END || flush == Z_FULL_FLUSH))
        break;
    }
  }
  band.deflated.resize(used);
  deflateEnd(&z);
  band.ok = ok;
}

// Bands of rows compressed side by side, joined into one zlib stream.
bool deflateBands(const Rows& rows, std::vector<unsigned char>& idat) {
  const int h = rows.height;
  const int bands = int(sideBySideThreads(4));
  std::vector<Band> parts(size_t(std::min(bands, h)));
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].first = int(size_t(h) * i / parts.size());
    parts[i].last = int(size_t(h) * (i + 1) / parts.size());
    parts[i].final = i + 1 == parts.size();
  }
  runSideBySide(parts.size(), unsigned(parts.size()), [&](size_t i) { compressBand(rows, parts[i]); });

  size_t total = 6;
  for (const Band& b : parts) total += b.deflated.size();
  idat.clear();
  idat.reserve(total);
  idat.insert(idat.end(), {0x78, 0x01});  // zlib header: deflate, 32 KiB window
  uLong adler = 1;
  for (Band& b : parts) {
    if (!b.ok) return false;
    idat.insert(idat.end(), b.deflated.begin(), b.deflated.end());
    adler = adler32_combine(adler, b.adler, z_off_t(b.inputSize));
    std::vector<unsigned char>().swap(b.deflated);
  }
  put32(idat, uint32_t(adler));
  return true;
}

#endif

#if TL_HAVE_LIBDEFLATE

// The whole frame filtered ("up", bands of rows side by side), then deflated
// in one call at libdeflate's fastest level: on game frames about a third of
// the processor time of zlib's fast levels in bands, for files a little
// smaller (screen_draw_bench's PNG column). Holds the filtered frame (its
// pixels' size) while it compresses.
bool deflateFrame(const Rows& rows, std::vector<unsigned char>& idat) {
  const int h = rows.height;
  const size_t stride = size_t(rows.width) * 4, line = stride + 1;
  std::vector<unsigned char> filtered(line * size_t(h));
  const size_t bands = std::min<size_t>(sideBySideThreads(4), size_t(h));
  runSideBySide(bands, unsigned(bands), [&](size_t i) {
    const int first = int(size_t(h) * i / bands), last = int(size_t(h) * (i + 1) / bands);
    std::vector<unsigned char> here(stride), above(stride);
    if (first > 0) rows.row(first - 1, above.data());
    for (int y = first; y < last; ++y) {
      rows.row(y, here.data());
      unsigned char* out = filtered.data() + line * size_t(y);
      if (y == 0) {
        out[0] = 0;  // no filter: nothing above
        std::memcpy(out + 1, here.data(), stride);
      } else {
        out[0] = 2;
        for (size_t k = 0; k < stride; ++k) out[1 + k] = uint8_t(here[k] - above[k]);
      }
      here.swap(above);
    }
  });
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  if (!compressor) return false;
  idat.resize(libdeflate_zlib_compress_bound(compressor, filtered.size()));
  const size_t n = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), idat.data(), idat.size());
  libdeflate_free_compressor(compressor);
  idat.resize(n);
  return n > 0;
}

#endif

// The frame's rows as one PNG file.
bool encodeFast(const Rows& rows, std::vector<unsigned char>& out) {
  const int h = rows.height;
  std::vector<unsigned char> idat;
#if TL_HAVE_LIBDEFLATE
  if (!deflateFrame(rows, idat)) return false;
#else
  if (!deflateBands(rows, idat)) return false;
#endif

  out.clear();
  out.reserve(idat.size() + 64);
  out.assign(kPngSignature, kPngSignature + 8);
  std::vector<unsigned char> header;
  put32(header, uint32_t(rows.width));
  put32(header, uint32_t(h));
  const unsigned char rest[5] = {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, filters, no interlace
  header.insert(header.end(), rest, rest + 5);
  chunk(out, "IHDR", header.data(), header.size());
  chunk(out, "IDAT", idat.data(), idat.size());
  chunk(out, "IEND", nullptr, 0);
  return true;
}

#else

// Without zlib (the web build): SDL2_image's own writer.
struct MemoryWriter {
  std::vector<unsigned char>* bytes;
  size_t pos = 0;
};

Sint64 memSize(SDL_RWops* rw) {
  auto* w = static_cast<MemoryWriter*>(rw->hidden.unknown.data1);
  return Sint64(w->bytes->size());
}

Sint64 memSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* w = static_cast<MemoryWriter*>(rw->hidden.unknown.data1);
  Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? Sint64(w->pos) : Sint64(w->bytes->size());
  Sint64 p = base + offset;
  if (p < 0) return -1;
  w->pos = size_t(p);
  return p;
}

size_t memRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t memWrite(SDL_RWops* rw, const void* data, size_t size, size_t n) {
  auto* w = static_cast<MemoryWriter*>(rw->hidden.unknown.data1);
  size_t len = size * n;
  // Grows only when writing past the end; after a seek back, existing bytes are overwritten in
  // place.
  if (w->pos + len > w->bytes->size()) w->bytes->resize(w->pos + len);
  std::memcpy(w->bytes->data() + w->pos, data, len);
  w->pos += len;
  return n;
}

int memClose(SDL_RWops* rw) {
  // Frees only the SDL_RWops; the MemoryWriter lives on the caller's stack.
  SDL_FreeRW(rw);
  return 0;
}

bool encodeWithSdlImage(const Image& image, std::vector<unsigned char>& out) {
  // The surface borrows the image's pixels, so the image must outlive it.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.data()), image.width(), image.height(),
                                                      32, image.width() * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  MemoryWriter writer{&out};
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    SDL_FreeSurface(s);
    return false;
  }
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &writer;
  rw->size = memSize;
  rw->seek = memSeek;
  rw->read = memRead;
  rw->write = memWrite;
  rw->close = memClose;
  // The last argument makes the call close `rw` through memClose, so it must not be freed again
  // here.
  int rc = IMG_SavePNG_RW(s, rw, 1);
  SDL_FreeSurface(s);
  return rc == 0 && !out.empty();
}

#endif

}  // namespace

bool encodePng(const Image& image, std::vector<unsigned char>& out) {
  out.clear();
  if (image.empty() || image.width() <= 0 || image.height() <= 0) return false;
#if TL_HAVE_ZLIB
  const size_t stride = size_t(image.width()) * 4;
  Rows rows{image.width(), image.height(), [&](int y, unsigned char* rgba) {
              std::memcpy(rgba, image.data() + size_t(y) * stride, stride);
            }};
  return encodeFast(rows, out);
#else
  return encodeWithSdlImage(image, out);
#endif
}

bool encodePng(const RasterTarget& pixels, std::vector<unsigned char>& out) {
  out.clear();
  if (!pixels.pixels || pixels.width <= 0 || pixels.height <= 0) return false;
#if TL_HAVE_ZLIB
  Rows rows{pixels.width, pixels.height, [&](int y, unsigned char* rgba) {
              unstraightenRow(pixels.row(y), pixels.width, rgba);
            }};
  return encodeFast(rows, out);
#else
  Image image;
  readTarget(pixels, image);
  return encodeWithSdlImage(image, out);
#endif
}

std::string writePngBytes(const std::vector<unsigned char>& bytes, const std::string& path, bool durable) {
  // The name as given may be anything a script says: quoted, cut short.
  if (bytes.empty()) return "cannot encode the picture for " + quotePrefix(path, 200);
  std::string why;
  if (!Files::writeFileAtomically(path, bytes.data(), bytes.size(), durable, &why))
    return "cannot write " + quotePrefix(path, 200) + ": " + why;
  return "";
}

bool writePng(const Image& image, const std::string& path, bool durable) {
  std::vector<unsigned char> bytes;
  // A failed encoding may leave partial bytes; clearing them makes writePngBytes report failure
  // instead of saving them.
  if (!encodePng(image, bytes)) bytes.clear();
  const std::string problem = writePngBytes(bytes, path, durable);
  if (!problem.empty()) logMessage(problem);
  return problem.empty();
}

bool saveFramePng(Renderer& renderer, const std::string& path) {
  Image image;
  if (!renderer.readPixels(image)) {
    logMessage("cannot read the frame for " + path);
    return false;
  }
  // A frame for a tester, written again at will: atomic, not waited for.
  return writePng(image, path, false);
}

}  // namespace reef
