#include "engine/render/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/base/event_log.h"
#include "engine/data/texture.h"
#include "engine/render/magnify.h"
#include "engine/render/png.h"

namespace reef {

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
  measureOutput();
}

SdlRenderer::~SdlRenderer() {
  for (TextureBackends* b : touched_) {
    auto& v = b->entries;
    for (auto& e : v)
      if (e.renderer == id_) SDL_DestroyTexture(e.texture);
    v.erase(std::remove_if(v.begin(), v.end(), [this](const auto& e) { return e.renderer == id_; }), v.end());
  }
  liveRenderers().erase(id_);
  if (scratch_) SDL_DestroyTexture(scratch_);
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

namespace {

// True when an OpenGL renderer draws through a software rasteriser (Mesa's
// llvmpipe, softpipe or swrast, as on a virtual display or a machine without
// a GPU driver). Asked while the renderer's context is current.
bool glRasterisesInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(name, software)) return true;
  return false;
}

int softwareDriverIndex() {
  for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0) return i;
  }
  return -1;
}

}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, Size designSize) {
  if (!window) return nullptr;
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // OpenGL on a software rasteriser spends several cores on what SDL's own
  // software renderer draws on one, into the window's pixels shown directly
  // (not through a texture of the same rasteriser). Unless a driver was asked
  // for by name (SDL's hint), that one draws instead.
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const int software = softwareDriverIndex();
  if (r && !(asked && *asked) && software >= 0 && glRasterisesInSoftware(r)) {
    SDL_DestroyRenderer(r);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    r = SDL_CreateRenderer(window, software, SDL_RENDERER_SOFTWARE);
  }
  if (!r) r = SDL_CreateRenderer(window, -1, 0);
  if (!r) {
    logMessage(std::string("window renderer: ") + SDL_GetError());
    return nullptr;
  }
  SDL_RendererInfo info{};
  const bool drawsInSoftware = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, nullptr, designSize, drawsInSoftware));
}

std::unique_ptr<Renderer> makeSoftwareRenderer(int width, int height, Size designSize) {
  return SdlRenderer::createSoftware(width, height, designSize);
}

std::unique_ptr<Renderer> makeWindowRenderer(void* sdlWindow, Size designSize) {
  return SdlRenderer::createForWindow(static_cast<SDL_Window*>(sdlWindow), designSize);
}

void SdlRenderer::forget(TextureBackends* backends) { touched_.erase(backends); }

SDL_Texture* SdlRenderer::textureFor(Texture* texture, bool* opaque) {
  const TextureBackends::Entry* entry = uploadFor(texture);
  if (entry && opaque) *opaque = entry->opaque;
  return entry ? entry->texture : nullptr;
}

TextureBackends::Entry* SdlRenderer::ownEntry(TextureBackends* backends) const {
  for (auto& e : backends->entries)
    if (e.renderer == id_) return &e;
  return nullptr;
}

namespace {

// The texture's backends, hung on it at first use; null for a picture of no
// size or one carrying someone else's handle (not ours to interpret).
TextureBackends* backendsOf(Texture* texture) {
  if (texture->width() <= 0 || texture->height() <= 0) return nullptr;
  if (!texture->backendHandle) {
    texture->backendHandle = new TextureBackends();
    texture->backendRelease = &releaseBackends;
  } else if (texture->backendRelease != &releaseBackends) {
    return nullptr;
  }
  return static_cast<TextureBackends*>(texture->backendHandle);
}

bool sharedIsCurrent(const TextureBackends& backends, const Texture* texture) {
  return backends.shared && backends.shared->version == texture->version &&
         backends.shared->smooth == texture->smoothSampling();
}

}  // namespace

std::shared_ptr<const SharedPicture> sharedPicture(Texture* texture) {
  TextureBackends* backends = texture ? backendsOf(texture) : nullptr;
  if (!backends) return nullptr;
  if (!sharedIsCurrent(*backends, texture))
    backends->shared = std::make_shared<const SharedPicture>(texture->takePixels(), texture->smoothSampling(),
                                                             texture->version);
  return backends->shared;
}

bool pictureShared(const Texture* texture) {
  if (!texture || !texture->backendHandle || texture->backendRelease != &releaseBackends) return false;
  return sharedIsCurrent(*static_cast<const TextureBackends*>(texture->backendHandle), texture);
}

const TextureBackends::Entry* SdlRenderer::uploadFor(Texture* texture) {
  TextureBackends* backends = backendsOf(texture);
  if (!backends) return nullptr;
  TextureBackends::Entry* entry = ownEntry(backends);
  const bool smooth = texture->smoothSampling();
  if (entry && entry->version == texture->version && entry->smooth == smooth) return entry;
  const Image& image = texture->image();
  if (!entry) {
    TextureBackends::Entry made;
    made.renderer = id_;
    backends->entries.push_back(made);
    entry = &backends->entries.back();
    touched_.insert(backends);
  }
  std::string error;
  if (!upload(image, smooth, *entry, error)) {
    logMessage("renderer: " + error);
    release(*entry);
    backends->entries.erase(backends->entries.begin() + (entry - backends->entries.data()));
    return nullptr;
  }
  entry->version = texture->version;
  // The renderer has its own copy now; a picture from a file can be decoded
  // again should anything ask for its pixels.
  texture->releasePixels();
  return entry;
}

namespace {

// The part of a picture that holds any visible pixel, with one transparent
// texel around it (so smooth sampling fades its edge as over the whole
// picture); the whole picture when that saves little.
SDL_Rect visiblePart(const Image& image) {
  const int w = image.width(), h = image.height();
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  const uint8_t* px = image.data();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = px + size_t(y) * size_t(w) * 4;
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
      if (row[x * 4 + 3]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) return SDL_Rect{0, 0, 1, 1};  // nothing visible: one transparent texel
  x0 = std::max(0, x0 - 1), y0 = std::max(0, y0 - 1);
  x1 = std::min(w - 1, x1 + 1), y1 = std::min(h - 1, y1 + 1);
  const SDL_Rect part{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  if (double(part.w) * part.h > 0.75 * double(w) * h) return SDL_Rect{0, 0, w, h};
  return part;
}

}  // namespace

PreparedPicture SdlRenderer::prepare(const Image& image, bool smooth) {
  PreparedPicture p;
  if (image.empty() || image.width() <= 0 || image.height() <= 0) return p;
  // Pictures that are mostly transparent (layers the size of the screen with
  // a little in them) keep only their visible part: less memory, less to blend.
  // One sampled smoothly keeps all of it, and its decoded pixels: shown many
  // times its size, it is drawn in pieces sampled from them.
  // Judged on the pixels uploaded: they may have changed since the texture was made.
  p.opaque = !image.hasTransparency();
  p.smooth = smooth;
  const SDL_Rect part = smooth || p.opaque ? SDL_Rect{0, 0, image.width(), image.height()} : visiblePart(image);
  p.pictureW = image.width();
  p.pictureH = image.height();
  p.partX = part.x;
  p.partY = part.y;
  p.partW = part.w;
  p.partH = part.h;
  p.pixels.resize(size_t(part.w) * size_t(part.h) * 4);
  const uint8_t* from = image.data() + (size_t(part.y) * size_t(image.width()) + size_t(part.x)) * 4;
  SDL_ConvertPixels(part.w, part.h, SDL_PIXELFORMAT_RGBA32, from, image.width() * 4, kPixelFormat, p.pixels.data(),
                    part.w * 4);
  if (smooth) {
    p.blocks = std::make_shared<const BlockMap>(image);
    p.image = std::make_shared<const Image>(image);
  }
  return p;
}

const PreparedPicture& SharedPicture::prepared() const {
  std::call_once(once_, [this] {
    prepared_ = SdlRenderer::prepare(pixels_, smooth);
    pixels_ = Image();
  });
  return prepared_;
}

bool SdlRenderer::upload(const Image& image, bool smooth, Upload& into, std::string& error) {
  return upload(prepare(image, smooth), into, error);
}

bool SdlRenderer::upload(const PreparedPicture& p, Upload& into, std::string& error) {
  if (p.partW <= 0 || p.partH <= 0) {
    error = "nothing to upload";
    return false;
  }
  if (into.texture && (into.width != p.partW || into.height != p.partH)) {
    SDL_DestroyTexture(into.texture);
    into.texture = nullptr;
  }
  if (!into.texture) {
    into.texture = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC, p.partW, p.partH);
    if (!into.texture) {
      error = std::string("cannot create a texture: ") + SDL_GetError();
      return false;
    }
    into.width = p.partW;
    into.height = p.partH;
    SDL_SetTextureScaleMode(into.texture, SDL_ScaleModeNearest);
    into.linear = false;
  }
  into.pictureW = p.pictureW;
  into.pictureH = p.pictureH;
  into.trimX = p.partX;
  into.trimY = p.partY;
  SDL_UpdateTexture(into.texture, nullptr, p.pixels.data(), p.partW * 4);
  into.opaque = p.opaque;
  into.smooth = p.smooth;
  into.blocks = p.blocks;
  into.pixels = p.image;
  return true;
}

void SdlRenderer::release(Upload& upload) {
  if (upload.texture) SDL_DestroyTexture(upload.texture);
  upload = Upload();
}

void SdlRenderer::measureOutput() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  outW_ = float(w);
  outH_ = float(h);
}

void SdlRenderer::beginFrame(Color4B clear) {
  quads_ = 0;
  measureOutput();
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(renderer_);
}

void SdlRenderer::beginFrameKeep() {
  quads_ = 0;
  measureOutput();
}

namespace {

// False when a corner of the quad is not a finite point (data gone wild, an
// angle of 1e300 or a scale overflowing): such a quad lands nowhere.
bool cornersFinite(const Quad& q) {
  const AffineTransform& m = q.world;
  for (const Vec2 p : {m.apply(Vec2(0, 0)), m.apply(Vec2(q.width, 0)), m.apply(Vec2(0, q.height)),
                       m.apply(Vec2(q.width, q.height))})
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return std::isfinite(q.opacity);
}

// The integer source rectangle of a quad (SDL copies whole texels).
SDL_Rect sourceRect(const Rect& src) {
  return SDL_Rect{int(std::lround(src.origin.x)), int(std::lround(src.origin.y)), int(std::lround(src.size.width)),
                  int(std::lround(src.size.height))};
}

// Narrows a straight copy of `src` onto `dst` (flipped as given) to what lies
// on an output of outW x outH, keeping one texel beyond it for filtering.
// False when nothing of it is on the output. Scaled copies that cross the
// output's edge would otherwise be stretched whole first.
bool clipCopy(SDL_Rect& src, SDL_FRect& dst, bool flipH, bool flipV, float outW, float outH) {
  if (dst.x >= outW || dst.y >= outH || dst.x + dst.w <= 0 || dst.y + dst.h <= 0) return false;
  if (dst.x >= 0 && dst.y >= 0 && dst.x + dst.w <= outW && dst.y + dst.h <= outH) return true;
  // One axis: the texels [first, last) of `length` whose picture covers [0, out).
  auto axis = [](int& origin, int& length, float& at, float& size, bool flip, float out) {
    const float perTexel = size / float(length);
    const float from = std::max(0.0f, -at) / perTexel, to = (std::min(out, at + size) - at) / perTexel;
    int first = std::max(0, int(std::floor(from)) - 1), last = std::min(length, int(std::ceil(to)) + 1);
    // Counted from the source's own left (top) edge.
    const int srcFirst = flip ? length - last : first;
    at += float(first) * perTexel;
    size = float(last - first) * perTexel;
    origin += srcFirst;
    length = last - first;
  };
  axis(src.x, src.w, dst.x, dst.w, flipH, outW);
  axis(src.y, src.h, dst.y, dst.h, flipV, outH);
  return src.w > 0 && src.h > 0;
}

// SDL's software renderer truncates position and size apart; rounding both
// edges keeps neighbouring pictures joined and matches the triangle path.
SDL_FRect snapped(const SDL_FRect& r) {
  const float x0 = std::round(r.x), y0 = std::round(r.y);
  return SDL_FRect{x0, y0, std::round(r.x + r.w) - x0, std::round(r.y + r.h) - y0};
}

void setTextureState(SDL_Texture* tex, SDL_BlendMode blend, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  SDL_SetTextureBlendMode(tex, blend);
  SDL_SetTextureColorMod(tex, r, g, b);
  SDL_SetTextureAlphaMod(tex, a);
}

// The part of a quad that shows the uploaded part of a trimmed picture: the
// source cut to it (in the uploaded texture's texels) and the quad narrowed to
// match. False when the quad shows none of it.
bool narrowToUpload(Quad& q, Rect& src, const Upload& e) {
  const float sx0 = src.origin.x, sy0 = src.origin.y, sw = src.size.width, sh = src.size.height;
  const float x0 = std::max(sx0, float(e.trimX)), x1 = std::min(sx0 + sw, float(e.trimX + e.width));
  const float y0 = std::max(sy0, float(e.trimY)), y1 = std::min(sy0 + sh, float(e.trimY + e.height));
  if (x0 >= x1 || y0 >= y1) return false;
  // Along the picture: fractions of the source; the quad's y runs up, its rows down.
  const float fx0 = (x0 - sx0) / sw, fx1 = (x1 - sx0) / sw, fy0 = (y0 - sy0) / sh, fy1 = (y1 - sy0) / sh;
  const float lx0 = q.flipX ? 1 - fx1 : fx0, lx1 = q.flipX ? 1 - fx0 : fx1;
  const float ly0 = q.flipY ? fy0 : 1 - fy1, ly1 = q.flipY ? fy1 : 1 - fy0;
  AffineTransform shift;
  shift.tx = lx0 * q.width;
  shift.ty = ly0 * q.height;
  q.world = q.world * shift;
  q.width *= lx1 - lx0;
  q.height *= ly1 - ly0;
  src = Rect(x0 - float(e.trimX), y0 - float(e.trimY), x1 - x0, y1 - y0);
  return true;
}

}  // namespace

void SdlRenderer::drawQuad(Texture* texture, const Quad& quad) {
  if (!texture) return drawUpload(nullptr, quad);
  // Only this renderer's entries are handed out, so they may be changed here.
  if (auto* entry = const_cast<TextureBackends::Entry*>(uploadFor(texture))) drawUpload(entry, quad);
}

void SdlRenderer::drawUpload(Upload* entry, const Quad& original) {
  if (!(original.width > 0 && original.height > 0 && original.opacity > 0) || !cornersFinite(original)) return;
  if (entry) {
    // Nearest sampling where a texel lands on a pixel (the same picture, and
    // cheaper); linear where the canvas is stretched over a window of another
    // size, and for pictures shown much larger than they are.
    const bool linear = entry->smooth || (!software_ && !oneToOne());
    if (entry->linear != linear) {
      SDL_SetTextureScaleMode(entry->texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      entry->linear = linear;
    }
  }
  SDL_Texture* tex = entry ? entry->texture : nullptr;
  const bool opaque = entry && entry->opaque;
  Quad quad = original;
  Rect src = quad.source;
  if (entry && (src.size.width <= 0 || src.size.height <= 0)) src = Rect(0, 0, float(entry->pictureW), float(entry->pictureH));
  if (entry && entry->trimmed() && !narrowToUpload(quad, src, *entry)) return;
  const float sx = outW_ / design_.width, sy = outH_ / design_.height;
  const float canvasH = design_.height;
  const Uint8 alpha = toByte(quad.opacity);
  const Uint8 cr = quad.color.r, cg = quad.color.g, cb = quad.color.b;


  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  if (quad.additive) blend = SDL_BLENDMODE_ADD;
  else if (tex && opaque && alpha == 255 && opaqueUnblended_) blend = SDL_BLENDMODE_NONE;
  ++quads_;

  const AffineTransform& m = quad.world;
  // The quad's local axes on the output (pixels, y down): u along its width,
  // v along its height (upwards in the quad, so the picture's rows run along -v).
  const float ux = m.a * sx, uy = -m.b * sy, vx = m.c * sx, vy = -m.d * sy;
  const float ul = std::hypot(ux, uy), vl = std::hypot(vx, vy);
  if (ul * quad.width < 1e-3f || vl * quad.height < 1e-3f) return;  // flattened to nothing
  // A rectangle when its sides are square to within half a pixel across the
  // quad (bones that scale a little unevenly shear their pictures a hair).
  const float shear = std::fabs(ux * vx + uy * vy) / (ul * vl);
  const bool rectangular = shear * std::max(ul * quad.width, vl * quad.height) < 0.5f;
  // Data may ask for a picture far larger than the output (each texel
  // thousands of pixels): SDL's software renderer stretches and turns a copy
  // through a temporary surface of its whole size (1.6 GB for a 20000-pixel
  // square), so such a copy is cut to the canvas and drawn as triangles below.
  bool huge = false;

  if (tex && rectangular && !turnedAsGeometry_) {
    // A rectangle, maybe turned, scaled and mirrored: one copy.
    // The picture's right and down directions on the output.
    float rx = ux / ul, ry = uy / ul, dx = -vx / vl, dy = -vy / vl;
    if (quad.flipX) rx = -rx, ry = -ry;
    if (quad.flipY) dx = -dx, dy = -dy;
    // SDL mirrors (optionally) inside the rectangle, then turns it clockwise.
    // A mirror image is turned from its down direction, with a horizontal flip.
    const bool mirrored = rx * dy - ry * dx < 0;
    double angle = mirrored ? std::atan2(-dx, dy) : std::atan2(ry, rx);
    angle *= 180.0 / double(kPi);
    int flip = mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    // Quarter turns snap to exact ones, which SDL copies texel for texel; a
    // straight one (a half turn is both mirrors) is a copy that can be clipped.
    const double quarter = std::round(angle / 90.0);
    const bool quarterTurn = std::fabs(angle - quarter * 90.0) < 1e-3;
    const bool straight = quarterTurn && std::lround(quarter) % 2 == 0;
    if (quarterTurn) angle = quarter * 90.0;
    if (straight) {
      if (std::lround(quarter) % 4 != 0) flip ^= SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL;
      angle = 0;
    }
    const Vec2 centre = m.apply(Vec2(quad.width / 2, quad.height / 2));
    const float w = ul * quad.width, h = vl * quad.height;
    float cx = centre.x * sx, cy = (canvasH - centre.y) * sy;
    if (software_ && !quarterTurn && !entry->smooth) {
      // SDL's software turn (quarter turns aside, which it copies exactly)
      // picks the nearest texel half a pixel before where it should along
      // both axes of the turned rectangle: move it back.
      const float c = float(std::cos(angle * double(kPi) / 180)), s = float(std::sin(angle * double(kPi) / 180));
      cx -= 0.5f * (c - s);
      cy -= 0.5f * (s + c);
    }
    SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
    // Finite corners can still overflow once scaled to pixels.
    if (!std::isfinite(dst.x) || !std::isfinite(dst.y) || !std::isfinite(dst.w) || !std::isfinite(dst.h))
      return;
    SDL_Rect srcRect = sourceRect(src);
    const Uint8 mod[4] = {cr, cg, cb, alpha};
    if (straight && !magnifiedWhole_ && drawMagnified(*entry, srcRect, dst, flip, blend, mod)) return;
    if (straight && !clipCopy(srcRect, dst, flip & SDL_FLIP_HORIZONTAL, flip & SDL_FLIP_VERTICAL, outW_, outH_))
      return;
    if (software_) dst = snapped(dst);
    if (dst.w <= 0 || dst.h <= 0) return;
    huge = dst.w > 2 * outW_ || dst.h > 2 * outH_;
    if (!huge) {
      // SDL's software renderer turns an unblended picture in three passes
      // (mask, alpha, colour); blended it is one, and the same picture.
      if (!straight && software_ && blend == SDL_BLENDMODE_NONE) blend = SDL_BLENDMODE_BLEND;
      setTextureState(tex, blend, cr, cg, cb, alpha);
      if (straight && flip == SDL_FLIP_NONE)
        SDL_RenderCopyF(renderer_, tex, &srcRect, &dst);
      else
        SDL_RenderCopyExF(renderer_, tex, &srcRect, &dst, angle, nullptr, SDL_RendererFlip(flip));
      return;
    }
  }

  // Sheared (a skeleton attachment bent by its bones) or untextured: two triangles.
  float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
  if (entry) {
    u0 = src.origin.x / float(entry->width);
    u1 = (src.origin.x + src.size.width) / float(entry->width);
    v0 = src.origin.y / float(entry->height);
    v1 = (src.origin.y + src.size.height) / float(entry->height);
  }
  if (quad.flipX) std::swap(u0, u1);
  if (quad.flipY) std::swap(v0, v1);
  // The part of the quad drawn, in its local space: all of it, or for a huge
  // copy the whole texels over the canvas and one beyond (SDL samples a part
  // of a texel stretched this far imprecisely).
  float x0 = 0, y0 = 0, x1 = quad.width, y1 = quad.height;
  if (huge) {
    const Rect seen = m.inverse().apply(Rect(0, 0, design_.width, design_.height));
    auto cut = [](float from, float to, float length, float texels, float& a, float& b) {
      const float n = std::max(1.0f, std::round(texels));
      a = std::max(0.0f, std::floor(from / length * n) - 1) / n * length;
      b = std::min(n, std::ceil(to / length * n) + 1) / n * length;
    };
    cut(seen.origin.x, seen.origin.x + seen.size.width, quad.width, src.size.width, x0, x1);
    cut(seen.origin.y, seen.origin.y + seen.size.height, quad.height, src.size.height, y0, y1);
    if (!(x0 < x1 && y0 < y1)) return;
    const float fx0 = x0 / quad.width, fx1 = x1 / quad.width, fy0 = y0 / quad.height, fy1 = y1 / quad.height;
    const float cu0 = u0 + (u1 - u0) * fx0, cu1 = u0 + (u1 - u0) * fx1;
    const float cv1 = v1 + (v0 - v1) * fy0, cv0 = v1 + (v0 - v1) * fy1;
    u0 = cu0;
    u1 = cu1;
    v0 = cv0;
    v1 = cv1;
  }
  const Vec2 local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const SDL_FPoint uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
  SDL_Vertex verts[4];
  for (int i = 0; i < 4; ++i) {
    Vec2 p = m.apply(local[i]);
    verts[i].position = SDL_FPoint{p.x * sx, (canvasH - p.y) * sy};
    verts[i].color = SDL_Color{cr, cg, cb, alpha};
    verts[i].tex_coord = uv[i];
  }
  static const int indices[6] = {0, 1, 2, 0, 2, 3};
  if (tex) setTextureState(tex, blend, 255, 255, 255, 255);
  SDL_SetRenderDrawBlendMode(renderer_, entry ? blend : (alpha == 255 && !quad.additive ? SDL_BLENDMODE_NONE : blend));
  if (!huge) {
    SDL_RenderGeometry(renderer_, tex, verts, 4, indices, 6);
    return;
  }
  // A cut copy one triangle at a time: SDL would take the two together for a
  // rectangle and copy it, stretched whole again.
  SDL_RenderGeometry(renderer_, tex, verts, 4, indices, 3);
  SDL_RenderGeometry(renderer_, tex, verts, 4, indices + 3, 3);
}

bool SdlRenderer::drawMagnified(const Upload& entry, const SDL_Rect& src, const SDL_FRect& dst, int flip, int blend,
                                const unsigned char mod[4]) {
  // SDL's software renderer stretches such a copy whole into a picture of its
  // size and blends that in; an accelerated one draws it as one quad, fine.
  // Larger than the picture along both axes; otherwise a plain copy is cheap.
  if (!software_ || !entry.blocks || !entry.pixels) return false;
  if (src.w <= 0 || src.h <= 0 || dst.w <= float(src.w) || dst.h <= float(src.h)) return false;
  const int outW = int(outW_), outH = int(outH_);
  // Placed as the whole copy would be: stretched over whole pixels.
  const SDL_FRect at = snapped(dst);
  const CopyAxis x = CopyAxis::of(src.x, src.w, at.x, at.w, flip & SDL_FLIP_HORIZONTAL, outW);
  const CopyAxis y = CopyAxis::of(src.y, src.h, at.y, at.h, flip & SDL_FLIP_VERTICAL, outH);
  if (!scratch_ || scratchW_ < outW || scratchH_ < outH) {
    if (scratch_) SDL_DestroyTexture(scratch_);
    scratch_ = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STREAMING, outW, outH);
    scratchW_ = scratch_ ? outW : 0;
    scratchH_ = scratch_ ? outH : 0;
    if (!scratch_) return false;
  }
  const auto mode = SDL_BlendMode(blend);
  for (const Piece& p : magnifiedPieces(*entry.blocks, x, y)) {
    const SDL_Rect rect{p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0};
    if (rect.w <= 0 || rect.h <= 0) continue;
    if (p.kind == BlockMap::kSolid) {
      // The colour as the copy would show it: tinted, faded.
      const Uint8 a = Uint8(p.colour.a * mod[3] / 255);
      if (a == 0 && mode != SDL_BLENDMODE_NONE) continue;
      SDL_SetRenderDrawBlendMode(renderer_, mode == SDL_BLENDMODE_BLEND && a == 255 ? SDL_BLENDMODE_NONE : mode);
      SDL_SetRenderDrawColor(renderer_, Uint8(p.colour.r * mod[0] / 255), Uint8(p.colour.g * mod[1] / 255),
                             Uint8(p.colour.b * mod[2] / 255), a);
      SDL_RenderFillRect(renderer_, &rect);
      continue;
    }
    // Sampled here, then copied one to one.
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(scratch_, &rect, &pixels, &pitch) != 0) continue;
    sampleMagnified(*entry.pixels, x, y, p, static_cast<uint32_t*>(pixels), pitch);
    SDL_UnlockTexture(scratch_);
    setTextureState(scratch_, mode, mod[0], mod[1], mod[2], mod[3]);
    SDL_RenderCopy(renderer_, scratch_, &rect, &rect);
  }
  return true;
}

void SdlRenderer::endFrame() {
  if (surface_) SDL_RenderFlush(renderer_);
  else SDL_RenderPresent(renderer_);
}

bool SdlRenderer::readPixels(Image& out) {
  SDL_RenderFlush(renderer_);
  if (surface_) {
    if (out.width() != surface_->w || out.height() != surface_->h) out = Image(surface_->w, surface_->h);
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

int SdlRenderer::maxTextureSize() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0) return 0;
  if (info.max_texture_width <= 0 || info.max_texture_height <= 0) return 0;
  return std::min(info.max_texture_width, info.max_texture_height);
}

Size SdlRenderer::outputSize() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return Size(float(w), float(h));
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
