// The software drawing of quads kind by kind, against what the same work
// costs on SDL's software renderer and on pixman's own paths: 40 pictures of
// 320 x 340 (soft round edges, like drawn art) over a 1024 x 768 frame, drawn
// straight, turned, scaled, and sheared; best of N frames each, ms a frame.
//
//   quad_bench [--frames N] [--ours-only]
//
// Columns: ours (the engine's software path: planned quads, tiles, our span
// kernels with the fastest this processor runs, pixman where it is faster),
// our kernels alone (pixman off), pixman's general path for the same plan
// (the reference our turned copies are checked against), SDL's software
// renderer (nearest turned copies, its own blitters), and one full-frame
// blended blit for scale.
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/data/texture.h"
#include "engine/render/raster.h"
#include "engine/render/renderer.h"

using namespace reef;

namespace {

constexpr int kW = 1024, kH = 768, kPicW = 320, kPicH = 340, kCount = 40;
using Clock = std::chrono::steady_clock;

// Soft round pictures; the atlas holds them three across and two down.
Image art(int across, int down) {
  Image img(kPicW * across, kPicH * down);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const float dx = float(x % kPicW + 0.5f) / kPicW - 0.5f, dy = float(y % kPicH + 0.5f) / kPicH - 0.5f;
      const float a = std::clamp((0.48f - std::sqrt(dx * dx + dy * dy)) * 40.0f, 0.0f, 1.0f);
      img.setPixel(x, y, Color4B{uint8_t(40 + x / 2), uint8_t(60 + y / 2), uint8_t((x ^ y) & 255),
                                 uint8_t(std::lround(a * 255))});
    }
  return img;
}

struct Kind {
  const char* name;
  float angle, scale, shear;
  bool atlas = false;  ///< A part of a larger picture (a skeleton's atlas).
};

const Kind kKinds[] = {
    {"straight 1:1", 0, 1, 0},     {"turned 23 deg", 23, 1, 0},  {"scaled 1.3", 0, 1.3f, 0},
    {"scaled 0.7", 0, 0.7f, 0},    {"sheared 1.5 px", 8, 1, 0.005f}, {"atlas, turned 4", 4, 1, 0, true},
};

Quad quadAt(const Kind& k, int i) {
  Quad q;
  q.width = kPicW;
  q.height = kPicH;
  q.source = k.atlas ? Rect(kPicW, kPicH / 2, kPicW, kPicH) : Rect(0, 0, kPicW, kPicH);
  const float r = (k.angle + float(i % 5)) * kPi / 180 * (k.angle != 0), c = std::cos(r), s = std::sin(r);
  const AffineTransform centre{1, 0, 0, 1, -kPicW / 2.0f, -kPicH / 2.0f};
  const AffineTransform shear{1, 0, k.shear, 1, 0, 0};
  const AffineTransform scale{k.scale, 0, 0, k.scale, 0, 0};
  const AffineTransform turn{c, -s, s, c, 0, 0};
  const AffineTransform place{1, 0, 0, 1, 120.0f + float(i % 8) * 110.0f + (k.scale != 1 ? 0.37f : 0),
                              140.0f + float(i / 8) * 120.0f};
  q.world = place * turn * scale * shear * centre;
  return q;
}

double best(int frames, const std::function<void()>& draw) {
  double b = 1e9;
  for (int f = 0; f < frames; ++f) {
    const auto t0 = Clock::now();
    draw();
    b = std::min(b, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 9;
  bool oursOnly = false;  // for a profiler
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--ours-only") == 0) oursOnly = true;
  }
  const Image img = art(1, 1);
  const auto pic = SoftPicture::make(img, false);
  const auto atlas = SoftPicture::make(art(3, 2), false);
  std::vector<uint32_t> frame(size_t(kW) * kH, 0xff204060u);
  const RasterTarget target{frame.data(), kW, kH, kW};
  const CanvasMapping map{1, 1, float(kH)};

  // SDL's software renderer on the same frame, nearest-sampled as it draws.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, kPicW, kPicH, 32, SDL_PIXELFORMAT_ABGR8888);
  std::memcpy(argb->pixels, img.data(), size_t(kPicW) * kPicH * 4);
  SDL_Texture* tex = SDL_CreateTextureFromSurface(sdl, argb);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);

  int count = 0;
  const SpanKernels* const* all = allSpanKernels(count);
  std::printf("%d pictures of %dx%d into %dx%d, best of %d frames, ms a frame; kernels: %s\n", kCount, kPicW, kPicH,
              kW, kH, frames, spanKernels().name);
  std::printf("%-16s %8s %8s %8s %8s %8s %8s\n", "kind", "ours", "no pixman", "scalar", "pixman", "SDL", "ours/SDL");
  for (const Kind& k : kKinds) {
    std::vector<PlannedQuad> plans(kCount);
    for (int i = 0; i < kCount; ++i) planQuad(quadAt(k, i), k.atlas ? atlas : pic, map, kW, kH, plans[size_t(i)]);
    auto drawOurs = [&] {
      for (const PlannedQuad& q : plans) drawPlanned(target, q, 0, kH);
    };
    const double oursMs = best(frames, drawOurs);
    if (oursOnly) {
      std::printf("%-16s %8.2f\n", k.name, oursMs);
      continue;
    }
    setPixmanDrawing(false);
    const double kernelsMs = best(frames, drawOurs);
    useSpanKernels(all[0]);
    const double scalarMs = best(frames, drawOurs);
    useSpanKernels(nullptr);
    setPixmanDrawing(true);
    // pixman's general path for the same plans.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, frame.data(), kW * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, pic->width, pic->height,
                                                   const_cast<uint32_t*>(pic->at(0, 0)), pic->stride * 4);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const double pixmanMs = best(frames, [&] {
      for (const PlannedQuad& q : plans) {
        pixman_transform_t t{{{q.m[0], q.m[1], q.m[2]}, {q.m[3], q.m[4], q.m[5]}, {0, 0, pixman_fixed_1}}};
        pixman_image_set_transform(src, &t);
        pixman_image_set_repeat(src, q.edge == PlannedQuad::Edge::kSoft ? PIXMAN_REPEAT_NONE : PIXMAN_REPEAT_PAD);
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, q.x0, q.y0, 0, 0, q.x0, q.y0, q.x1 - q.x0,
                                 q.y1 - q.y0);
      }
    });
    pixman_image_unref(src);
    pixman_image_unref(dst);
    const double sdlMs = best(frames, [&] {
      for (int i = 0; i < kCount; ++i) {
        const Quad q = quadAt(k, i);
        const float sc = k.scale, w = kPicW * sc, h = kPicH * sc;
        const SDL_FRect dst{q.world.tx - w / 2, float(kH) - q.world.ty - h / 2, w, h};
        const double angle = k.angle == 0 ? 0 : -(k.angle + float(i % 5));
        if (angle == 0)
          SDL_RenderCopyF(sdl, tex, nullptr, &dst);
        else
          SDL_RenderCopyExF(sdl, tex, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
      }
      SDL_RenderFlush(sdl);
    });
    std::printf("%-16s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", k.name, oursMs, kernelsMs, scalarMs, pixmanMs, sdlMs,
                oursMs / sdlMs);
  }
  // One full-frame blended blit on SDL, for scale.
  SDL_Surface* full = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_SetSurfaceBlendMode(full, SDL_BLENDMODE_BLEND);
  SDL_FillRect(full, nullptr, 0x80406080u);
  const double blit = best(frames, [&] { SDL_BlitSurface(full, nullptr, surface, nullptr); });
  std::printf("one full-frame blended blit (SDL_BlitSurface): %.2f ms\n", blit);
  SDL_FreeSurface(full);
  SDL_DestroyTexture(tex);
  SDL_FreeSurface(argb);
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
  return 0;
}
