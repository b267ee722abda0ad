#include "engine/data/texture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace reef {

namespace {
void initImageLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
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
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return false;
  w_ = rgba->w;
  h_ = rgba->h;
  px_.assign(static_cast<size_t>(w_) * h_ * 4, 0);
  SDL_LockSurface(rgba);
  for (int y = 0; y < h_; ++y)
    std::memcpy(&px_[static_cast<size_t>(y) * w_ * 4], static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch,
                static_cast<size_t>(w_) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

bool Image::savePng(const std::string& path) const {
  if (empty()) return false;
  initImageLibrary();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(px_.data()), w_, h_, 32, w_ * 4,
                                                      SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  // Encode into a temp file beside the target, then publish it atomically.
  std::string tmp = path + ".png-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    SDL_FreeSurface(s);
    return false;
  }
  ::close(fd);
  tmp = name.data();
  const bool encoded = IMG_SavePNG(s, tmp.c_str()) == 0;
  SDL_FreeSurface(s);
  std::optional<std::vector<unsigned char>> bytes;
  if (encoded) bytes = Files::readFile(tmp);
  ::unlink(tmp.c_str());
  if (!bytes) return false;
  return Files::writeFileAtomically(path, bytes->data(), bytes->size());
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
  Image image;
  const char* reason = nullptr;
  if (!bytes)
    reason = "cannot find";
  else if (!image.decode(*bytes))
    reason = "cannot decode";
  if (reason) {
    failed_.insert(file);
    EventLog::instance().emit("asset_missing", {{"name", file}});
    logMessage(std::string("texture: ") + reason + " \"" + file + "\"");
    return nullptr;
  }
  Texture* t = Texture::createWithImage(std::move(image), file);
  textures_[file] = t;
  t->release();  // the cache's RefPtr holds it
  return t;
}

Texture* TextureCache::find(const std::string& file) const {
  auto it = textures_.find(file);
  return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeAllTextures() {
  textures_.clear();
  failed_.clear();
}

}  // namespace reef
