#include "engine/data/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/data/png_read.h"
#include "engine/base/workers.h"
#include "engine/render/png.h"

namespace reef {

namespace {
void initImageLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  // Pictures decode on the worker threads; SDL keeps an error text per thread.
  atWorkerThreadEnd(&SDL_TLSCleanup);
}

uint32_t crc32(const unsigned char* p, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t be(const std::vector<unsigned char>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + size_t(i)];
  return v;
}

// A PNG's signature and its header chunk (IHDR) whole, with the right checksum.
bool pngHeaderIntact(const std::vector<unsigned char>& b) {
  return b.size() >= 33 && std::memcmp(b.data(), kPngSignature, 8) == 0 && be(b, 8, 4) == 13 &&
         std::memcmp(&b[12], "IHDR", 4) == 0 && crc32(&b[12], 17) == be(b, 29, 4);
}

// Larger pictures are decoded at once: a failed deferred decode leaves a
// transparent picture of the header's size, which must stay affordable.
constexpr uint32_t kMaxDeferredSide = 4096;

// The size in a PNG's header chunk (IHDR, right after the 8-byte signature),
// when that chunk is whole, its checksum right and its fields valid.
bool pngHeaderSize(const std::vector<unsigned char>& b, int& width, int& height) {
  if (!pngHeaderIntact(b)) return false;
  const uint32_t w = be(b, 16, 4), h = be(b, 20, 4);
  const unsigned depth = b[24], colour = b[25];
  if (w == 0 || h == 0 || w > kMaxDeferredSide || h > kMaxDeferredSide) return false;
  if (b[26] != 0 || b[27] != 0 || b[28] > 1) return false;  // compression, filter, interlace
  bool depthOk = false;
  switch (colour) {
    case 0:  // grey
      depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      break;
    case 3:  // palette
      depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8;
      break;
    case 2:  // colour
    case 4:  // grey and alpha
    case 6:  // colour and alpha
      depthOk = depth == 8 || depth == 16;
      break;
    default:
      break;
  }
  if (!depthOk) return false;
  width = int(w);
  height = int(h);
  return true;
}
}  // namespace

namespace {

uint32_t le(const std::vector<unsigned char>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

// PNG: the header chunk's size (or a damaged header), and in `cut` whether
// there is less compressed data than the picture's rows can possibly take
// (deflate packs at most 1032 bytes into one; each row is a filter byte and
// its pixels), as in a cut or broken file.
std::string pngSize(const std::vector<unsigned char>& b, uint64_t& w, uint64_t& h, std::string& cut) {
  if (!pngHeaderIntact(b)) return "has a damaged PNG header";
  w = be(b, 16, 4);
  h = be(b, 20, 4);
  static const unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const unsigned depth = b[24], colour = b[25];
  const uint64_t bits = colour < 7 ? uint64_t(kChannels[colour]) * depth : 0;
  const uint64_t rows = h * (1 + (w * bits + 7) / 8);
  uint64_t data = 0;
  for (size_t at = 33; at + 8 <= b.size();) {
    const uint64_t length = be(b, at, 4);
    const uint64_t present = std::min<uint64_t>(length, b.size() - (at + 8));
    if (std::memcmp(&b[at + 4], "IDAT", 4) == 0) data += present;
    if (std::memcmp(&b[at + 4], "IEND", 4) == 0 || present < length) break;
    at += size_t(length) + 12;
  }
  if (w <= (1u << 24) && h <= (1u << 24) && data * 1032 < rows)
    cut = "holds " + std::to_string(data) + " bytes of image data, too few for " + std::to_string(w) + " x " +
          std::to_string(h) + " pixels (cut or damaged)";
  return "";
}

// JPEG: the size in its first frame header (SOFn).
std::string jpegSize(const std::vector<unsigned char>& b, uint64_t& w, uint64_t& h) {
  for (size_t at = 2; at + 4 <= b.size();) {
    if (b[at] != 0xFF) return "has a damaged JPEG header";
    const unsigned marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = be(b, at + 2, 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > b.size()) break;
      h = be(b, at + 5, 2);
      w = be(b, at + 7, 2);
      return "";
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2) break;  // end, or scan data before any frame
    at += 2 + length;
  }
  return "has a damaged JPEG header";
}

// JPEG: how many scans it holds (start-of-scan markers), each followed by its
// entropy-coded data. A progressive picture is decoded scan by scan, each a
// pass over every block, so its decoding costs its pixels times its scans.
uint64_t jpegScans(const std::vector<unsigned char>& b) {
  uint64_t scans = 0;
  const unsigned char* p = b.data();
  const unsigned char* end = p + b.size();
  p += 2;  // start of image
  while (p + 4 <= end) {
    if (p[0] != 0xFF) {
      // Entropy-coded data: up to the next marker (0xFF then neither a stuffed
      // zero, a restart marker nor a fill byte).
      const void* ff = std::memchr(p, 0xFF, size_t(end - p));
      if (!ff) break;
      p = static_cast<const unsigned char*>(ff);
      continue;
    }
    const unsigned marker = p[1];
    if (marker == 0xFF) {
      ++p;
      continue;
    }
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {  // inside scan data
      p += 2;
      continue;
    }
    if (marker == 0xD9) break;  // end of image
    const size_t length = size_t(p[2]) << 8 | p[3];
    if (marker == 0xDA) ++scans;
    if (length < 2) break;
    p += 2 + std::min(length, size_t(end - p) - 2);
  }
  return scans;
}

// BMP: the size in its information header (a negative height is a top-down picture).
std::string bmpSize(const std::vector<unsigned char>& b, uint64_t& w, uint64_t& h) {
  if (b.size() < 26) return "has a damaged BMP header";
  const uint32_t info = le(b, 14, 4);
  if (info == 12) {
    w = le(b, 18, 2);
    h = le(b, 20, 2);
    return "";
  }
  const int32_t sw = int32_t(le(b, 18, 4)), sh = int32_t(le(b, 22, 4));
  w = uint64_t(sw < 0 ? -int64_t(sw) : sw);
  h = uint64_t(sh < 0 ? -int64_t(sh) : sh);
  return "";
}

}  // namespace

std::string pictureHeaderProblem(const std::vector<unsigned char>& b, int maxSide, long long maxPixels) {
  uint64_t w = 0, h = 0, passes = 1;
  std::string problem, cut;
  if (b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0) {
    problem = pngSize(b, w, h, cut);
  } else if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    problem = jpegSize(b, w, h);
    passes = std::max<uint64_t>(1, jpegScans(b));
    if (problem.empty() && passes > uint64_t(kMaxJpegScans))
      return "has " + std::to_string(passes) + " scans, over the limit of " + std::to_string(kMaxJpegScans) +
             " for one picture";
  } else if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M')
    problem = bmpSize(b, w, h);
  else
    return "is not a PNG, JPEG or BMP picture";
  if (!problem.empty()) return problem;
  const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w == 0 || h == 0) return "is " + size;
  if (w > uint64_t(maxSide) || h > uint64_t(maxSide))
    return "is " + size + ", over the largest texture side of " + std::to_string(maxSide);
  if (w * h > uint64_t(maxPixels))
    return "is " + size + ", over the limit of " + std::to_string(maxPixels) + " pixels for one picture";
  if (w * h * passes > uint64_t(kMaxPictureWork))
    return "is " + size + " in " + std::to_string(passes) + " scans, over the limit of " +
           std::to_string(kMaxPictureWork) + " pixels decoded for one picture";
  return cut;
}

// --- Image -------------------------------------------------------------------------

Image::Image(int w, int h) : w_(w > 0 ? w : 0), h_(h > 0 ? h : 0), px_(static_cast<size_t>(w_) * h_ * 4, 0) {}

Color4B Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return Color4B{0, 0, 0, 0};
  const uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
  return Color4B{p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, Color4B c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

bool Image::hasTransparency() const {
  for (size_t i = 3; i < px_.size(); i += 4)
    if (px_[i] != 255) return true;
  return false;
}

bool Image::decode(const std::vector<unsigned char>& bytes) {
  if (bytes.empty()) return false;
  int fastW = 0, fastH = 0;
  bool damaged = false;
  if (std::vector<uint8_t> fast;
      readCommonPng(bytes.data(), bytes.size(), kMaxPicturePixels, fastW, fastH, fast, &damaged)) {
    w_ = fastW;
    h_ = fastH;
    px_ = std::move(fast);
    return true;
  }
  if (damaged) return false;
  initImageLibrary();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return false;
  SDL_Surface* loaded = IMG_Load_RW(rw, 1);
  if (!loaded) return false;
  const int w = loaded->w, h = loaded->h;
  const size_t row = static_cast<size_t>(w) * 4;
  const Uint32 format = loaded->format->format;
  std::vector<uint8_t> px;
  bool ok = false;
  if (!SDL_HasColorKey(loaded) && !SDL_ISPIXELFORMAT_INDEXED(format) && format != SDL_PIXELFORMAT_UNKNOWN) {
    // Direct colour (every PNG with an alpha channel or true colour): straight
    // into the buffer, a plain copy when the layout already matches.
    SDL_LockSurface(loaded);
    const auto* src = static_cast<const uint8_t*>(loaded->pixels);
    if (format == SDL_PIXELFORMAT_RGBA32 && static_cast<size_t>(loaded->pitch) == row) {
      px.assign(src, src + row * h);
      ok = true;
    } else {
      px.resize(row * h);
      ok = SDL_ConvertPixels(w, h, format, src, loaded->pitch, SDL_PIXELFORMAT_RGBA32, px.data(),
                             static_cast<int>(row)) == 0;
    }
    SDL_UnlockSurface(loaded);
  }
  if (!ok) {
    // Palettes and colour keys: SDL's surface conversion turns the key into alpha.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) {
      SDL_FreeSurface(loaded);
      return false;
    }
    px.resize(row * h);
    SDL_LockSurface(rgba);
    for (int y = 0; y < h; ++y)
      std::memcpy(&px[static_cast<size_t>(y) * row],
                  static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch, row);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
  }
  SDL_FreeSurface(loaded);
  w_ = w;
  h_ = h;
  px_ = std::move(px);
  return true;
}

bool Image::savePng(const std::string& path) const {
  std::vector<unsigned char> bytes;
  return encodePng(*this, bytes) && Files::writeFileAtomically(path, bytes.data(), bytes.size());
}

bool Image::loadPng(const std::string& path, Image& out) {
  auto bytes = Files::readFile(path, file_limits::kPicture);
  return bytes && pictureHeaderProblem(*bytes, kDefaultMaxTextureSide).empty() && out.decode(*bytes);
}

// --- Texture ----------------------------------------------------------------------

Texture* Texture::createWithImage(Image image, const std::string& file) {
  auto* t = new Texture();
  t->opaque_ = !image.hasTransparency();
  t->image_ = std::move(image);
  t->file_ = file;
  return t;
}

Texture* Texture::createDeferred(std::vector<unsigned char> bytes, int width, int height,
                                 const std::string& file) {
  auto* t = new Texture();
  t->pending_ = std::make_unique<Pending>();
  t->pending_->bytes = std::move(bytes);
  t->pending_->width = width > 0 ? width : 0;
  t->pending_->height = height > 0 ? height : 0;
  t->file_ = file;
  return t;
}

// Decoding in three steps, so that many pictures can decode side by side:
// the bytes are found and the result kept (files read, failures reported) by
// the thread that asked, the middle step runs anywhere.
struct Texture::Decoding {
  const Texture* texture = nullptr;
  std::unique_ptr<Pending> pending;
  FileBytes reread;
  bool fromReread = false;  ///< The bytes are the file read again (else the pending ones).
  Image image;
  bool ok = false;
  bool opaque = true;

  void decode() {
    ok = image.decode(fromReread ? *reread : pending->bytes) && image.width() == pending->width &&
         image.height() == pending->height;
    if (!ok) image = Image(pending->width, pending->height);
    opaque = !image.hasTransparency();
  }
};

Texture::Decoding Texture::startDecoding() const {
  Decoding d;
  d.texture = this;
  d.pending = std::move(pending_);
  if (d.pending->bytes.empty()) {
    // Released pixels: the file again, which must not have grown meanwhile.
    d.reread = Files::instance().readData(file_);
    if (d.reread && pictureHeaderProblem(*d.reread, std::max(d.pending->width, d.pending->height),
                                         static_cast<long long>(d.pending->width) * d.pending->height)
                        .empty())
      d.fromReread = true;
  }
  return d;
}

void Texture::finishDecoding(Decoding& d) const {
  image_ = std::move(d.image);
  opaque_ = d.opaque;
  if (!d.ok) {
    reloadable_ = false;  // the stand-in stays: reported once
    Files::instance().report("texture", file_, "cannot be decoded");
  }
}

void Texture::decodeNow() const {
  Decoding d = startDecoding();
  d.decode();
  finishDecoding(d);
}

void Texture::decodeTogether(const std::vector<const Texture*>& textures) {
  std::vector<Decoding> work;
  for (const Texture* t : textures)
    if (t && t->pending_) work.push_back(t->startDecoding());
  if (work.empty()) return;
  initImageLibrary();
  runSideBySide(work.size(), sideBySideThreads(8), [&](size_t i) { work[i].decode(); });
  for (Decoding& d : work) d.texture->finishDecoding(d);
}

void Texture::releasePixels() {
  if (reloadable_ && !pending_ && !image_.empty()) takePixels();
}

Image Texture::takePixels() {
  decodePending();
  if (!reloadable_ || image_.empty()) return image_;
  Image taken = std::move(image_);
  image_ = Image();
  pending_ = std::make_unique<Pending>();
  pending_->width = taken.width();
  pending_->height = taken.height();
  pending_->opaqueKnown = true;
  return taken;
}

Texture::~Texture() {
  if (backendRelease && backendHandle) backendRelease(backendHandle);
}

// --- TextureCache --------------------------------------------------------------------

TextureCache& TextureCache::instance() {
  static TextureCache c;
  return c;
}

Texture* TextureCache::addImage(const std::string& file) {
  auto it = textures_.find(file);
  if (it != textures_.end()) return it->second.get();
  if (failed_.count(file)) {
    Files::instance().fullPathFor(file);  // still recorded as asked for
    return nullptr;
  }
  FileBytes bytes = Files::instance().readData(file);
  Texture* t = nullptr;
  std::string reason;
  int w = 0, h = 0;
  if (!bytes) {
    reason = bytes.problem;
  } else if (reason = pictureHeaderProblem(*bytes, maxSide_); !reason.empty()) {
    // refused before decoding
  } else if (deferred_ && pngHeaderSize(*bytes, w, h)) {
    t = Texture::createDeferred(std::move(*bytes), w, h, file);
  } else {
    Image image;
    if (image.decode(*bytes))
      t = Texture::createWithImage(std::move(image), file);
    else
      reason = "cannot be decoded";
  }
  if (!t) {
    failed_.insert(file);
    Files::instance().report("texture", file, reason);
    return nullptr;
  }
  t->reloadable_ = true;
  textures_[file] = t;
  t->release();  // the cache's RefPtr holds it
  return t;
}

Texture* TextureCache::find(const std::string& file) const {
  auto it = textures_.find(file);
  return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeUnusedTextures() {
  bool dropped = false;
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second->referenceCount() == 1 && !kept_.count(it->first)) {
      it = textures_.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
#if defined(__GLIBC__)
  // Pictures free megabytes at a time, mostly inside the heap, where the
  // allocator would keep them: hand the free pages back to the system.
  if (dropped) malloc_trim(0);
#else
  (void)dropped;  // other allocators (the web build's) give pages back themselves
#endif
}

void TextureCache::removeAllTextures() {
  textures_.clear();
  failed_.clear();
  kept_.clear();
}

}  // namespace reef
