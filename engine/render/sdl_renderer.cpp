#include "engine/render/sdl_renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"

namespace reef {

// One engine texture's uploads, one per renderer that drew it. Hung on
// Texture::backendHandle; released with the texture or forgotten by a renderer
// that goes away first.
struct TextureBackends {
  struct Entry {
    unsigned renderer = 0;
    SDL_Texture* texture = nullptr;
    unsigned version = 0;
    int width = 0, height = 0;
    bool opaque = false;  ///< No transparent pixel in the uploaded picture.
  };
  std::vector<Entry> entries;
};

namespace {

constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_ARGB8888;

std::unordered_map<unsigned, SdlRenderer*>& liveRenderers() {
  static std::unordered_map<unsigned, SdlRenderer*> live;
  return live;
}

unsigned nextRendererId() {
  static unsigned next = 0;
  return ++next;
}

void releaseBackends(void* handle) {
  auto* backends = static_cast<TextureBackends*>(handle);
  for (auto& e : backends->entries) {
    auto it = liveRenderers().find(e.renderer);
    if (it == liveRenderers().end()) continue;
    it->second->forget(backends);
    SDL_DestroyTexture(e.texture);
  }
  delete backends;
}

Uint8 toByte(float v) { return Uint8(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, Size designSize, bool software)
    : renderer_(renderer), surface_(surface), design_(designSize), software_(software), id_(nextRendererId()) {
  liveRenderers()[id_] = this;
}

SdlRenderer::~SdlRenderer() {
  for (TextureBackends* b : touched_) {
    auto& v = b->entries;
    for (auto& e : v)
      if (e.renderer == id_) SDL_DestroyTexture(e.texture);
    v.erase(std::remove_if(v.begin(), v.end(), [this](const auto& e) { return e.renderer == id_; }), v.end());
  }
  liveRenderers().erase(id_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

std::unique_ptr<SdlRenderer> SdlRenderer::createSoftware(int width, int height, Size designSize) {
  if (width <= 0 || height <= 0) {
    logMessage("software renderer: bad size " + std::to_string(width) + "x" + std::to_string(height));
    return nullptr;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kPixelFormat);
  if (!surface) {
    logMessage(std::string("software renderer: cannot create the surface: ") + SDL_GetError());
    return nullptr;
  }
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  if (!r) {
    logMessage(std::string("software renderer: ") + SDL_GetError());
    SDL_FreeSurface(surface);
    return nullptr;
  }
  if (designSize.width <= 0 || designSize.height <= 0) designSize = Size(float(width), float(height));
  return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, surface, designSize, true));
}

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, Size designSize) {
  if (!window) return nullptr;
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(window, -1, 0);
  if (!r) {
    logMessage(std::string("window renderer: ") + SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, nullptr, designSize, false));
}

std::unique_ptr<Renderer> makeSoftwareRenderer(int width, int height, Size designSize) {
  return SdlRenderer::createSoftware(width, height, designSize);
}

std::unique_ptr<Renderer> makeWindowRenderer(void* sdlWindow, Size designSize) {
  return SdlRenderer::createForWindow(static_cast<SDL_Window*>(sdlWindow), designSize);
}

void SdlRenderer::forget(TextureBackends* backends) { touched_.erase(backends); }

SDL_Texture* SdlRenderer::textureFor(Texture* texture, bool* opaque) {
  const Image& image = texture->image();
  if (image.empty() || image.width() <= 0 || image.height() <= 0) return nullptr;
  if (!texture->backendHandle) {
    texture->backendHandle = new TextureBackends();
    texture->backendRelease = &releaseBackends;
  } else if (texture->backendRelease != &releaseBackends) {
    return nullptr;  // someone else's handle: not ours to interpret
  }
  auto* backends = static_cast<TextureBackends*>(texture->backendHandle);
  TextureBackends::Entry* entry = nullptr;
  for (auto& e : backends->entries)
    if (e.renderer == id_) entry = &e;
  if (entry && entry->version == texture->version) {
    if (opaque) *opaque = entry->opaque;
    return entry->texture;
  }
  if (entry && (entry->width != image.width() || entry->height != image.height())) {
    SDL_DestroyTexture(entry->texture);
    entry->texture = nullptr;
  }
  if (!entry) {
    backends->entries.push_back({id_, nullptr, 0, 0, 0});
    entry = &backends->entries.back();
    touched_.insert(backends);
  }
  if (!entry->texture) {
    entry->texture = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC, image.width(), image.height());
    if (!entry->texture) {
      logMessage(std::string("renderer: cannot create a texture: ") + SDL_GetError());
      backends->entries.erase(backends->entries.begin() + (entry - backends->entries.data()));
      return nullptr;
    }
    entry->width = image.width();
    entry->height = image.height();
    if (!software_) SDL_SetTextureScaleMode(entry->texture, SDL_ScaleModeLinear);
  }
  std::vector<Uint8> converted(size_t(image.width()) * image.height() * 4);
  SDL_ConvertPixels(image.width(), image.height(), SDL_PIXELFORMAT_RGBA32, image.data(), image.width() * 4,
                    kPixelFormat, converted.data(), image.width() * 4);
  SDL_UpdateTexture(entry->texture, nullptr, converted.data(), image.width() * 4);
  entry->version = texture->version;
  // Judged on the pixels uploaded: they may have changed since the texture was made.
  entry->opaque = !image.hasTransparency();
  if (opaque) *opaque = entry->opaque;
  return entry->texture;
}

void SdlRenderer::beginFrame(Color4B clear) {
  quads_ = 0;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(renderer_);
}

void SdlRenderer::beginFrameKeep() { quads_ = 0; }

void SdlRenderer::drawQuad(Texture* texture, const Quad& quad) {
  if (quad.width <= 0 || quad.height <= 0 || quad.opacity <= 0) return;
  bool opaque = false;
  SDL_Texture* tex = texture ? textureFor(texture, &opaque) : nullptr;
  if (texture && !tex) return;
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const float sx = float(outW) / design_.width, sy = float(outH) / design_.height;
  const float canvasH = design_.height;
  const Uint8 alpha = toByte(quad.opacity);
  const Uint8 cr = quad.color.r, cg = quad.color.g, cb = quad.color.b;

  Rect src = quad.source;
  if (texture && (src.size.width <= 0 || src.size.height <= 0)) src = Rect(0, 0, float(texture->width()), float(texture->height()));

  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  if (quad.additive) blend = SDL_BLENDMODE_ADD;
  else if (tex && opaque && alpha == 255 && opaqueUnblended_) blend = SDL_BLENDMODE_NONE;
  ++quads_;

  const AffineTransform& m = quad.world;
  if (tex && std::fabs(m.b) < 1e-6f && std::fabs(m.c) < 1e-6f) {
    // Axis-aligned: a (possibly scaled and mirrored) copy.
    float x0 = m.tx * sx, x1 = (m.a * quad.width + m.tx) * sx;
    float y0 = (canvasH - m.ty) * sy, y1 = (canvasH - (m.d * quad.height + m.ty)) * sy;
    SDL_FRect dst{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
    SDL_Rect srcRect{int(std::lround(src.origin.x)), int(std::lround(src.origin.y)),
                     int(std::lround(src.size.width)), int(std::lround(src.size.height))};
    int flip = SDL_FLIP_NONE;
    if ((m.a < 0) != quad.flipX) flip |= SDL_FLIP_HORIZONTAL;
    if ((m.d < 0) != quad.flipY) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureBlendMode(tex, blend);
    SDL_SetTextureColorMod(tex, cr, cg, cb);
    SDL_SetTextureAlphaMod(tex, alpha);
    if (flip == SDL_FLIP_NONE)
      SDL_RenderCopyF(renderer_, tex, &srcRect, &dst);
    else
      SDL_RenderCopyExF(renderer_, tex, &srcRect, &dst, 0, nullptr, SDL_RendererFlip(flip));
    return;
  }
  if (tex && std::fabs(m.a) < 1e-6f && std::fabs(m.d) < 1e-6f) {
    // A quarter turn. SDL's software renderer takes such geometry for a plain
    // rectangle and loses the turn, so copy it turned instead.
    const Vec2 centre = m.apply(Vec2(quad.width / 2, quad.height / 2));
    const float w = quad.width * std::fabs(m.b) * sy, h = quad.height * std::fabs(m.c) * sx;
    const float cx = centre.x * sx, cy = (canvasH - centre.y) * sy;
    SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
    SDL_Rect srcRect{int(std::lround(src.origin.x)), int(std::lround(src.origin.y)),
                     int(std::lround(src.size.width)), int(std::lround(src.size.height))};
    const double angle = m.b < 0 ? 90.0 : -90.0;  // screen degrees, clockwise
    int flip = SDL_FLIP_NONE;
    if (quad.flipX) flip |= SDL_FLIP_HORIZONTAL;
    if ((angle > 0 ? m.c < 0 : m.c > 0) != quad.flipY) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureBlendMode(tex, blend);
    SDL_SetTextureColorMod(tex, cr, cg, cb);
    SDL_SetTextureAlphaMod(tex, alpha);
    SDL_RenderCopyExF(renderer_, tex, &srcRect, &dst, angle, nullptr, SDL_RendererFlip(flip));
    return;
  }

  float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
  if (texture) {
    u0 = src.origin.x / float(texture->width());
    u1 = (src.origin.x + src.size.width) / float(texture->width());
    v0 = src.origin.y / float(texture->height());
    v1 = (src.origin.y + src.size.height) / float(texture->height());
  }
  if (quad.flipX) std::swap(u0, u1);
  if (quad.flipY) std::swap(v0, v1);
  const Vec2 local[4] = {{0, 0}, {quad.width, 0}, {quad.width, quad.height}, {0, quad.height}};
  const SDL_FPoint uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
  SDL_Vertex verts[4];
  for (int i = 0; i < 4; ++i) {
    Vec2 p = m.apply(local[i]);
    verts[i].position = SDL_FPoint{p.x * sx, (canvasH - p.y) * sy};
    verts[i].color = SDL_Color{cr, cg, cb, alpha};
    verts[i].tex_coord = uv[i];
  }
  static const int indices[6] = {0, 1, 2, 0, 2, 3};
  if (tex) {
    SDL_SetTextureBlendMode(tex, blend);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  }
  SDL_SetRenderDrawBlendMode(renderer_, texture ? blend : (alpha == 255 && !quad.additive ? SDL_BLENDMODE_NONE : blend));
  SDL_RenderGeometry(renderer_, tex, verts, 4, indices, 6);
}

void SdlRenderer::endFrame() {
  if (software_) SDL_RenderFlush(renderer_);
  else SDL_RenderPresent(renderer_);
}

bool SdlRenderer::readPixels(Image& out) {
  SDL_RenderFlush(renderer_);
  if (software_) {
    out = Image(surface_->w, surface_->h);
    if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
    int rc = SDL_ConvertPixels(surface_->w, surface_->h, surface_->format->format, surface_->pixels, surface_->pitch,
                               SDL_PIXELFORMAT_RGBA32, out.data(), surface_->w * 4);
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    return rc == 0;
  }
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  out = Image(w, h);
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4) == 0;
}

Size SdlRenderer::outputSize() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return Size(float(w), float(h));
}

// --- PNG -------------------------------------------------------------------

namespace {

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
  if (w->pos + len > w->bytes->size()) w->bytes->resize(w->pos + len);
  std::memcpy(w->bytes->data() + w->pos, data, len);
  w->pos += len;
  return n;
}

int memClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

bool encodePng(const Image& image, std::vector<unsigned char>& out) {
  out.clear();
  if (image.empty() || image.width() <= 0 || image.height() <= 0) return false;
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
  int rc = IMG_SavePNG_RW(s, rw, 1);
  SDL_FreeSurface(s);
  return rc == 0 && !out.empty();
}

bool writePng(const Image& image, const std::string& path) {
  std::vector<unsigned char> bytes;
  if (!encodePng(image, bytes)) {
    logMessage("cannot encode the picture for " + path);
    return false;
  }
  if (!Files::writeFileAtomically(path, bytes.data(), bytes.size())) {
    logMessage("cannot write " + path);
    return false;
  }
  return true;
}

bool saveFramePng(Renderer& renderer, const std::string& path) {
  Image image;
  if (!renderer.readPixels(image)) {
    logMessage("cannot read the frame for " + path);
    return false;
  }
  return writePng(image, path);
}

}  // namespace reef
