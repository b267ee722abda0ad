#include "engine/render/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/event_log.h"
#include "engine/data/texture.h"
#include "engine/render/soft_picture.h"

namespace reef {

namespace {

constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_ARGB8888;

Uint8 toByte(float v) { return Uint8(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

// The part of a picture with visible pixels, as an SDL rectangle.
SDL_Rect visibleRect(const Image& image) {
  const PicturePart p = visiblePart(image);
  return SDL_Rect{p.x, p.y, p.w, p.h};
}

// False when a corner of the quad is not a finite point (data gone wild, an
// angle of 1e300 or a scale overflowing): such a quad lands nowhere.
bool cornersFinite(const Quad& q) {
  const AffineTransform& m = q.world;
  for (const Vec2 p : {m.apply(Vec2(0, 0)), m.apply(Vec2(q.width, 0)), m.apply(Vec2(0, q.height)),
                       m.apply(Vec2(q.width, q.height))})
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return std::isfinite(q.opacity);
}

// The part of a quad that shows the uploaded part of a trimmed picture: the
// source cut to it (in the uploaded texture's texels) and the quad narrowed to
// match. False when the quad shows none of it.
bool narrowToUpload(Quad& q, Rect& src, const SdlUpload& e) {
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

void setTextureState(SDL_Texture* tex, SDL_BlendMode blend, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  SDL_SetTextureBlendMode(tex, blend);
  SDL_SetTextureColorMod(tex, r, g, b);
  SDL_SetTextureAlphaMod(tex, a);
}

}  // namespace

SdlUpload::~SdlUpload() {
  if (texture) SDL_DestroyTexture(texture);
}

// A quad as this renderer places it: narrowed to the uploaded part, with its
// blending and its axes on the output.
struct SdlRenderer::Placed {
  Quad quad;
  Rect src;  ///< In the uploaded texels.
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  Uint8 r = 255, g = 255, b = 255, a = 255;
  /// The quad's local axes on the output (pixels, y down): u along its
  /// width, v along its height (upwards in the quad).
  float ux = 0, uy = 0, vx = 0, vy = 0, ul = 0, vl = 0;
  bool rectangular = false;  ///< Square corners (within half a pixel).
};

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, Size designSize)
    : renderer_(renderer), design_(designSize), id_(registerKeeper(this)) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  outW_ = float(w);
  outH_ = float(h);
}

SdlRenderer::~SdlRenderer() {
  for (TextureBackends* b : touched_) b->drop(id_);
  unregisterKeeper(id_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, Size designSize) {
  if (!window) return nullptr;
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!r) return nullptr;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) {
    SDL_DestroyRenderer(r);
    return nullptr;  // SDL's own software renderer: ours draws instead
  }
  return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, designSize));
}

void SdlRenderer::forget(TextureBackends* backends) { touched_.erase(backends); }

SdlUpload* SdlRenderer::uploadFor(Texture* texture) {
  TextureBackends* backends = backendsOf(texture);
  if (!backends) return nullptr;
  auto* entry = static_cast<SdlUpload*>(backends->uploadOf(id_));
  const bool smooth = texture->smoothSampling();
  if (entry && entry->version == texture->version && entry->smooth == smooth) return entry;
  if (!entry) {
    auto made = std::make_unique<SdlUpload>();
    made->renderer = id_;
    entry = made.get();
    backends->uploads.push_back(std::move(made));
    touched_.insert(backends);
  }
  std::string error;
  if (!upload(texture->image(), smooth, *entry, error)) {
    logMessage("renderer: " + error);
    backends->drop(id_);
    return nullptr;
  }
  entry->version = texture->version;
  // The renderer has its own copy now; a picture from a file can be decoded
  // again should anything ask for its pixels.
  texture->releasePixels();
  return entry;
}

bool SdlRenderer::upload(const Image& image, bool smooth, SdlUpload& into, std::string& error) {
  if (image.empty() || image.width() <= 0 || image.height() <= 0) {
    error = "nothing to upload";
    return false;
  }
  // Pictures that are mostly transparent (layers the size of the screen with
  // a little in them) keep only their visible part; one sampled smoothly
  // keeps all of it (it is drawn in pieces from its blocks).
  // Judged on the pixels uploaded: they may have changed since the texture was made.
  const bool opaque = !image.hasTransparency();
  const SDL_Rect part = smooth || opaque ? SDL_Rect{0, 0, image.width(), image.height()} : visibleRect(image);
  std::vector<uint32_t> pixels(size_t(part.w) * size_t(part.h));
  const uint8_t* from = image.data() + (size_t(part.y) * size_t(image.width()) + size_t(part.x)) * 4;
  SDL_ConvertPixels(part.w, part.h, SDL_PIXELFORMAT_RGBA32, from, image.width() * 4, kPixelFormat, pixels.data(),
                    part.w * 4);
  if (into.texture && (into.width != part.w || into.height != part.h)) {
    SDL_DestroyTexture(into.texture);
    into.texture = nullptr;
  }
  if (!into.texture) {
    into.texture = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC, part.w, part.h);
    if (!into.texture) {
      error = std::string("cannot create a texture: ") + SDL_GetError();
      return false;
    }
    into.width = part.w;
    into.height = part.h;
    into.linear = false;
    SDL_SetTextureScaleMode(into.texture, SDL_ScaleModeNearest);
  }
  into.pictureW = image.width();
  into.pictureH = image.height();
  into.trimX = part.x;
  into.trimY = part.y;
  into.opaque = opaque;
  into.smooth = smooth;
  into.blocks = smooth ? BlockIndex(pixels.data(), part.w, part.h, part.w) : BlockIndex();
  SDL_UpdateTexture(into.texture, nullptr, pixels.data(), part.w * 4);
  return true;
}

void SdlRenderer::beginFrame(Color4B clear) {
  quads_ = 0;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  outW_ = float(w);
  outH_ = float(h);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(renderer_);
}

void SdlRenderer::drawQuad(Texture* texture, const Quad& quad) {
  if (!texture) return drawUpload(nullptr, quad);
  if (SdlUpload* entry = uploadFor(texture)) drawUpload(entry, quad);
}

// Each quad, by the seams of its shape: a straight or turned rectangle is one
// copy (a smooth one many times its size in pieces), anything else (sheared,
// a plain colour) two triangles.
void SdlRenderer::drawUpload(SdlUpload* entry, const Quad& quad) {
  Placed p;
  if (!place(entry, quad, p)) return;
  ++quads_;
  if (entry && p.rectangular) return drawCopy(*entry, p);
  drawTriangles(entry, p);
}

bool SdlRenderer::place(SdlUpload* entry, const Quad& original, Placed& p) const {
  if (!(original.width > 0 && original.height > 0 && original.opacity > 0) || !cornersFinite(original)) return false;
  p.quad = original;
  p.src = original.source;
  if (entry) {
    if (p.src.size.width <= 0 || p.src.size.height <= 0)
      p.src = Rect(0, 0, float(entry->pictureW), float(entry->pictureH));
    if (entry->trimmed() && !narrowToUpload(p.quad, p.src, *entry)) return false;
  }
  p.a = toByte(p.quad.opacity);
  p.r = p.quad.color.r, p.g = p.quad.color.g, p.b = p.quad.color.b;
  if (p.quad.additive) p.blend = SDL_BLENDMODE_ADD;
  else if (entry && entry->opaque && p.a == 255) p.blend = SDL_BLENDMODE_NONE;
  const float sx = outW_ / design_.width, sy = outH_ / design_.height;
  const AffineTransform& m = p.quad.world;
  p.ux = m.a * sx, p.uy = -m.b * sy, p.vx = m.c * sx, p.vy = -m.d * sy;
  p.ul = std::hypot(p.ux, p.uy), p.vl = std::hypot(p.vx, p.vy);
  if (p.ul * p.quad.width < 1e-3f || p.vl * p.quad.height < 1e-3f) return false;  // flattened to nothing
  // A rectangle when its sides are square to within half a pixel across the
  // quad (bones that scale a little unevenly shear their pictures a hair).
  const float shear = std::fabs(p.ux * p.vx + p.uy * p.vy) / (p.ul * p.vl);
  p.rectangular = shear * std::max(p.ul * p.quad.width, p.vl * p.quad.height) < 0.5f;
  if (entry) {
    // Linear where the canvas is stretched over a window of another size,
    // and for pictures sampled smoothly; nearest where a texel lands on a
    // pixel (the same picture, sharper).
    const bool linear = entry->smooth || outW_ != design_.width || outH_ != design_.height;
    if (entry->linear != linear) {
      SDL_SetTextureScaleMode(entry->texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      entry->linear = linear;
    }
  }
  return true;
}

void SdlRenderer::drawCopy(SdlUpload& entry, Placed& p) {
  // The picture's right and down directions on the output.
  float rx = p.ux / p.ul, ry = p.uy / p.ul, dx = -p.vx / p.vl, dy = -p.vy / p.vl;
  if (p.quad.flipX) rx = -rx, ry = -ry;
  if (p.quad.flipY) dx = -dx, dy = -dy;
  // SDL mirrors (optionally) inside the rectangle, then turns it clockwise.
  // A mirror image is turned from its down direction, with a horizontal flip.
  const bool mirrored = rx * dy - ry * dx < 0;
  double angle = (mirrored ? std::atan2(-dx, dy) : std::atan2(ry, rx)) * 180.0 / double(kPi);
  int flip = mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
  // Quarter turns snap to exact ones; a straight one (a half turn is both
  // mirrors) is a plain copy.
  const double quarter = std::round(angle / 90.0);
  const bool quarterTurn = std::fabs(angle - quarter * 90.0) < 1e-3;
  const bool straight = quarterTurn && std::lround(quarter) % 2 == 0;
  if (quarterTurn) angle = quarter * 90.0;
  if (straight) {
    if (std::lround(quarter) % 4 != 0) flip ^= SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL;
    angle = 0;
  }
  const float sx = outW_ / design_.width, sy = outH_ / design_.height;
  const Vec2 centre = p.quad.world.apply(Vec2(p.quad.width / 2, p.quad.height / 2));
  const float w = p.ul * p.quad.width, h = p.vl * p.quad.height;
  const SDL_FRect dst{centre.x * sx - w / 2, (design_.height - centre.y) * sy - h / 2, w, h};
  if (!std::isfinite(dst.x) || !std::isfinite(dst.y) || !std::isfinite(dst.w) || !std::isfinite(dst.h)) return;
  const SDL_Rect src{int(std::lround(p.src.origin.x)), int(std::lround(p.src.origin.y)),
                     int(std::lround(p.src.size.width)), int(std::lround(p.src.size.height))};
  if (src.w <= 0 || src.h <= 0) return;
  if (straight && !magnifiedWhole_ && entry.smooth && flip == SDL_FLIP_NONE && dst.w > 2.0f * float(src.w) &&
      dst.h > 2.0f * float(src.h)) {
    p.src = Rect(float(src.x), float(src.y), float(src.w), float(src.h));
    if (drawMagnified(entry, p)) return;
  }
  setTextureState(entry.texture, p.blend, p.r, p.g, p.b, p.a);
  if (straight && flip == SDL_FLIP_NONE)
    SDL_RenderCopyF(renderer_, entry.texture, &src, &dst);
  else
    SDL_RenderCopyExF(renderer_, entry.texture, &src, &dst, angle, nullptr, SDL_RendererFlip(flip));
}

bool SdlRenderer::drawMagnified(SdlUpload& entry, const Placed& p) {
  // A smooth picture shown many times its size (a transition's cover) is
  // mostly one colour or nothing on screen: filled or left out in pieces,
  // only the rest sampled, rather than one quad blended over every pixel.
  const float sx = outW_ / design_.width, sy = outH_ / design_.height;
  const Vec2 centre = p.quad.world.apply(Vec2(p.quad.width / 2, p.quad.height / 2));
  const float w = p.ul * p.quad.width, h = p.vl * p.quad.height;
  const float x0 = centre.x * sx - w / 2, y0 = (design_.height - centre.y) * sy - h / 2;
  // Output pixel x -> texel u (and y -> v), in the uploaded texels.
  const float ku = p.src.size.width / w, kv = p.src.size.height / h;
  auto texelX = [&](float x) { return p.src.origin.x + (x - x0) * ku; };
  auto texelY = [&](float y) { return p.src.origin.y + (y - y0) * kv; };
  const float cx0 = std::max(0.0f, x0), cy0 = std::max(0.0f, y0);
  const float cx1 = std::min(outW_, x0 + w), cy1 = std::min(outH_, y0 + h);
  if (cx0 >= cx1 || cy0 >= cy1) return true;
  constexpr float kPiece = 64;
  std::vector<SDL_Vertex> mixed;
  std::vector<int> order;
  auto addMixed = [&](float ax, float ay, float bx, float by) {
    const int base = int(mixed.size());
    for (const auto& [x, y] : {std::pair{ax, ay}, {bx, ay}, {bx, by}, {ax, by}}) {
      SDL_Vertex v;
      v.position = SDL_FPoint{x, y};
      v.color = SDL_Color{p.r, p.g, p.b, p.a};
      v.tex_coord = SDL_FPoint{texelX(x) / float(entry.width), texelY(y) / float(entry.height)};
      mixed.push_back(v);
    }
    for (int i : {0, 1, 2, 0, 2, 3}) order.push_back(base + i);
  };
  for (float ay = cy0; ay < cy1; ay += kPiece) {
    const float by = std::min(cy1, ay + kPiece);
    const int v0 = int(std::floor(texelY(ay))) - 1, v1 = int(std::ceil(texelY(by))) + 1;
    float runStart = cx0;
    TexelKind run{};
    bool open = false;
    auto close = [&](float end) {
      if (!open) return;
      open = false;
      if (run.kind == TexelKind::kClear) return;
      if (run.kind == TexelKind::kSolid) {
        // The colour as the copy shows it: tinted, faded (ARGB, straight).
        const Uint8 a = Uint8((run.colour >> 24) * p.a / 255);
        if (a == 0 && p.blend != SDL_BLENDMODE_NONE) return;
        SDL_SetRenderDrawBlendMode(renderer_, p.blend == SDL_BLENDMODE_BLEND && a == 255 ? SDL_BLENDMODE_NONE : p.blend);
        SDL_SetRenderDrawColor(renderer_, Uint8(((run.colour >> 16) & 0xff) * p.r / 255),
                               Uint8(((run.colour >> 8) & 0xff) * p.g / 255), Uint8((run.colour & 0xff) * p.b / 255), a);
        const SDL_FRect rect{runStart, ay, end - runStart, by - ay};
        SDL_RenderFillRectF(renderer_, &rect);
        return;
      }
      addMixed(runStart, ay, end, by);
    };
    for (float ax = cx0; ax < cx1; ax += kPiece) {
      const float bx = std::min(cx1, ax + kPiece);
      const int u0 = int(std::floor(texelX(ax))) - 1, u1 = int(std::ceil(texelX(bx))) + 1;
      // Texels past the picture's edge repeat it (the texture clamps).
      const TexelKind kind = entry.blocks.of(std::clamp(u0, 0, entry.width - 1), std::clamp(v0, 0, entry.height - 1),
                                             std::clamp(u1, 1, entry.width), std::clamp(v1, 1, entry.height));
      if (open && (kind.kind != run.kind || kind.colour != run.colour)) close(ax);
      if (!open) {
        open = true;
        run = kind;
        runStart = ax;
      }
    }
    close(cx1);
  }
  if (!mixed.empty()) {
    setTextureState(entry.texture, p.blend, 255, 255, 255, 255);
    SDL_RenderGeometry(renderer_, entry.texture, mixed.data(), int(mixed.size()), order.data(), int(order.size()));
  }
  return true;
}

void SdlRenderer::drawTriangles(SdlUpload* entry, const Placed& p) {
  float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
  if (entry) {
    u0 = p.src.origin.x / float(entry->width);
    u1 = (p.src.origin.x + p.src.size.width) / float(entry->width);
    v0 = p.src.origin.y / float(entry->height);
    v1 = (p.src.origin.y + p.src.size.height) / float(entry->height);
  }
  if (p.quad.flipX) std::swap(u0, u1);
  if (p.quad.flipY) std::swap(v0, v1);
  const float sx = outW_ / design_.width, sy = outH_ / design_.height;
  const Vec2 local[4] = {{0, 0}, {p.quad.width, 0}, {p.quad.width, p.quad.height}, {0, p.quad.height}};
  const SDL_FPoint uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
  SDL_Vertex verts[4];
  for (int i = 0; i < 4; ++i) {
    const Vec2 at = p.quad.world.apply(local[i]);
    verts[i].position = SDL_FPoint{at.x * sx, (design_.height - at.y) * sy};
    verts[i].color = SDL_Color{p.r, p.g, p.b, p.a};
    verts[i].tex_coord = uv[i];
  }
  static const int indices[6] = {0, 1, 2, 0, 2, 3};
  if (entry) setTextureState(entry->texture, p.blend, 255, 255, 255, 255);
  SDL_SetRenderDrawBlendMode(renderer_,
                             entry ? p.blend : (p.a == 255 && !p.quad.additive ? SDL_BLENDMODE_NONE : p.blend));
  SDL_RenderGeometry(renderer_, entry ? entry->texture : nullptr, verts, 4, indices, 6);
}

void SdlRenderer::endFrame() { SDL_RenderPresent(renderer_); }

bool SdlRenderer::readPixels(Image& out) {
  SDL_RenderFlush(renderer_);
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  try {
    out = Image(w, h);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4) == 0;
}

void SdlRenderer::finish() {
  // A GPU (or Mesa's threads) may still be drawing when the calls return.
  SDL_RenderFlush(renderer_);
  Uint32 pixel = 0;
  const SDL_Rect one{0, 0, 1, 1};
  SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
}

int SdlRenderer::maxTextureSize() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0) return 0;
  if (info.max_texture_width <= 0 || info.max_texture_height <= 0) return 0;
  return std::min(info.max_texture_width, info.max_texture_height);
}

std::string SdlRenderer::name() const {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "accelerated";
}

Size SdlRenderer::outputSize() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return Size(float(w), float(h));
}

}  // namespace reef
