#include "engine/data/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <array>
#include <cstdio>
#include <cstring>

#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/render/png.h"

namespace reef {

namespace {
void initImageLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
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

// Larger pictures are decoded at once: a failed deferred decode leaves a
// transparent picture of the header's size, which must stay affordable.
constexpr uint32_t kMaxDeferredSide = 4096;

// The size in a PNG's header chunk (IHDR, right after the 8-byte signature),
// when that chunk is whole, its checksum right and its fields valid.
bool pngHeaderSize(const std::vector<unsigned char>& b, int& width, int& height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 33 || std::memcmp(b.data(), kSignature, 8) != 0) return false;
  auto be32 = [&b](size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
  };
  if (be32(8) != 13 || std::memcmp(&b[12], "IHDR", 4) != 0 || crc32(&b[12], 17) != be32(29)) return false;
  const uint32_t w = be32(16), h = be32(20);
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
  auto bytes = Files::readFile(path);
  return bytes && out.decode(*bytes);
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

void Texture::decodeNow() const {
  const std::unique_ptr<Pending> pending = std::move(pending_);
  std::optional<std::vector<unsigned char>> reread;
  const std::vector<unsigned char>* bytes = &pending->bytes;
  if (bytes->empty()) {
    reread = Files::instance().readData(file_);
    bytes = reread ? &*reread : bytes;
  }
  Image decoded;
  const bool ok = decoded.decode(*bytes) && decoded.width() == pending->width && decoded.height() == pending->height;
  image_ = ok ? std::move(decoded) : Image(pending->width, pending->height);
  opaque_ = !image_.hasTransparency();
  if (!ok) {
    reloadable_ = false;  // the stand-in stays: reported once
    EventLog::instance().emit("asset_missing", {{"name", file_}});
    logMessage("texture: cannot decode \"" + file_ + "\"");
  }
}

void Texture::releasePixels() {
  if (!reloadable_ || pending_ || image_.empty()) return;
  pending_ = std::make_unique<Pending>();
  pending_->width = image_.width();
  pending_->height = image_.height();
  pending_->opaqueKnown = true;
  image_ = Image();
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
  auto bytes = Files::instance().readData(file);
  Texture* t = nullptr;
  const char* reason = nullptr;
  int w = 0, h = 0;
  if (!bytes) {
    reason = "cannot find";
  } else if (deferred_ && pngHeaderSize(*bytes, w, h)) {
    t = Texture::createDeferred(std::move(*bytes), w, h, file);
  } else {
    Image image;
    if (image.decode(*bytes))
      t = Texture::createWithImage(std::move(image), file);
    else
      reason = "cannot decode";
  }
  if (reason) {
    failed_.insert(file);
    EventLog::instance().emit("asset_missing", {{"name", file}});
    logMessage(std::string("texture: ") + reason + " \"" + file + "\"");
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
    if (it->second->referenceCount() == 1) {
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
}

}  // namespace reef
