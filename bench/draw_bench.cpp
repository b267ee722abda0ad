// Cost of a busy frame on the software renderer (about 80 sprites, four of
// them full-screen 1024x768, opaque and with alpha) against the same pictures
// drawn with bare SDL2 calls, and what copying opaque pictures unblended saves.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/reef.h"
#include "engine/render/sdl_renderer.h"

using namespace reef;

namespace {

constexpr int kW = 1024, kH = 768;

struct Item {
  Texture* texture;  // owned by the frame
  Vec2 position;
  float rotation;  // degrees clockwise
  uint8_t opacity;
};

Image picture(int w, int h, bool alpha, int seed) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t a = 255;
      if (alpha) {
        // A soft disc with transparent corners, like most game pictures.
        float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
        a = uint8_t(std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) * 2.0f, 0.0f, 1.0f) * 255);
      }
      img.setPixel(x, y, Color4B{uint8_t(x * 7 + seed * 40), uint8_t(y * 5 + seed * 13), uint8_t(seed * 60), a});
    }
  return img;
}

// The frame: backgrounds (two opaque full-screen, two full-screen overlays
// with alpha), then 76 props of 48..256 units, half opaque, a few turned or
// faded.
struct Frame {
  std::vector<Item> items;
  Node* root = nullptr;

  Frame() {
    items.push_back({Texture::createWithImage(picture(kW, kH, false, 1)), {512, 384}, 0, 255});
    items.push_back({Texture::createWithImage(picture(kW, kH, false, 2)), {512, 384}, 0, 255});
    items.push_back({Texture::createWithImage(picture(kW, kH, true, 3)), {512, 384}, 0, 255});
    items.push_back({Texture::createWithImage(picture(kW, kH, true, 4)), {512, 384}, 0, 255});
    for (int i = 0; i < 76; ++i) {
      const int size = 48 + (i * 37) % 208;
      const bool alpha = i % 2 == 1;
      const float rotation = i % 10 == 3 ? float(15 + i) : 0.0f;
      const uint8_t opacity = i % 13 == 5 ? 160 : 255;
      items.push_back({Texture::createWithImage(picture(size, size, alpha, i % 5)),
                       {float(60 + (i * 131) % 900), float(60 + (i * 89) % 650)}, rotation, opacity});
    }
    root = Node::create();
    root->retain();
    for (const Item& it : items) {
      Sprite* s = Sprite::createWithTexture(it.texture);
      s->setPosition(it.position);
      s->setRotation(it.rotation);
      s->setOpacity(it.opacity);
      root->addChild(s);
    }
    AutoreleasePool::drain();
  }
  ~Frame() {
    root->release();
    for (Item& it : items) it.texture->release();
  }
};

// The same pictures as SDL textures on a bare software renderer, with the
// best blend mode for each, drawn with SDL_RenderCopy / SDL_RenderGeometry.
struct Bare {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::vector<SDL_Texture*> textures;
  const Frame& frame;

  explicit Bare(const Frame& f) : frame(f) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    for (const Item& it : frame.items) {
      const Image& img = it.texture->image();
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(img.data()), img.width(), img.height(),
                                                          32, img.width() * 4, SDL_PIXELFORMAT_RGBA32);
      // In the surface's own pixel format, so copies need no conversion.
      SDL_Surface* native = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s);
      SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, native);
      SDL_FreeSurface(native);
      SDL_SetTextureBlendMode(t, it.texture->opaque() && it.opacity == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetTextureAlphaMod(t, it.opacity);
      textures.push_back(t);
    }
  }
  ~Bare() {
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }

  void draw() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (size_t i = 0; i < frame.items.size(); ++i) {
      const Item& it = frame.items[i];
      const float w = float(it.texture->width()), h = float(it.texture->height());
      const float cx = it.position.x, cy = kH - it.position.y;
      if (it.rotation == 0) {
        SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
        SDL_RenderCopyF(renderer, textures[i], nullptr, &dst);
        continue;
      }
      const float r = it.rotation * kPi / 180, c = std::cos(r), s = std::sin(r);
      const float corner[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      SDL_Vertex v[4];
      for (int k = 0; k < 4; ++k) {
        // Screen y down: a clockwise turn on screen.
        v[k].position = SDL_FPoint{cx + corner[k][0] * c - corner[k][1] * s, cy + corner[k][0] * s + corner[k][1] * c};
        v[k].color = SDL_Color{255, 255, 255, it.opacity};
        v[k].tex_coord = SDL_FPoint{uv[k][0], uv[k][1]};
      }
      static const int idx[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(renderer, textures[i], v, 4, idx, 6);
    }
    SDL_RenderFlush(renderer);
  }
};

void drawOurs(SdlRenderer& r, Node* root) {
  r.beginFrame(Color4B{0, 0, 0, 255});
  root->visit(r, AffineTransform::identity(), 1.0f);
  r.endFrame();
}

template <class F>
double msPerFrame(F&& draw, int frames) {
  draw();  // warm: uploads
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) draw();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / frames;
}

Frame* gFrame = nullptr;

void BM_OurFrame(benchmark::State& state) {
  auto r = SdlRenderer::createSoftware(kW, kH, Size(kW, kH));
  r->setOpaqueUnblended(state.range(0) != 0);
  drawOurs(*r, gFrame->root);
  for (auto _ : state) drawOurs(*r, gFrame->root);
}
BENCHMARK(BM_OurFrame)->Arg(1)->Arg(0)->ArgName("opaque_unblended")->Unit(benchmark::kMillisecond);

void BM_BareFrame(benchmark::State& state) {
  Bare bare(*gFrame);
  bare.draw();
  for (auto _ : state) bare.draw();
}
BENCHMARK(BM_BareFrame)->Unit(benchmark::kMillisecond);

void BM_FullScreenOpaque(benchmark::State& state) {
  auto r = SdlRenderer::createSoftware(kW, kH, Size(kW, kH));
  r->setOpaqueUnblended(state.range(0) != 0);
  Sprite* s = Sprite::createWithTexture(gFrame->items[0].texture);
  s->retain();
  s->setPosition(512, 384);
  drawOurs(*r, s);
  for (auto _ : state) drawOurs(*r, s);
  s->release();
}
BENCHMARK(BM_FullScreenOpaque)->Arg(1)->Arg(0)->ArgName("unblended")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setMessagesMuted(true);
  Frame frame;
  gFrame = &frame;
  {
    // Figures first: best of five runs of 40 frames each, interleaved.
    auto ours = SdlRenderer::createSoftware(kW, kH, Size(kW, kH));
    auto blended = SdlRenderer::createSoftware(kW, kH, Size(kW, kH));
    blended->setOpaqueUnblended(false);
    Bare bare(frame);
    double o = 1e9, b = 1e9, ob = 1e9;
    for (int run = 0; run < 5; ++run) {
      o = std::min(o, msPerFrame([&] { drawOurs(*ours, frame.root); }, 40));
      b = std::min(b, msPerFrame([&] { bare.draw(); }, 40));
      ob = std::min(ob, msPerFrame([&] { drawOurs(*blended, frame.root); }, 40));
    }
    std::printf("busy frame (%zu sprites, 4 full-screen): ours %.3f ms, bare SDL2 %.3f ms, ratio %.3f\n",
                frame.items.size(), o, b, o / b);
    std::printf("same frame with opaque pictures blended: %.3f ms (unblended saves %.3f ms, %.1f%%)\n", ob, ob - o,
                100.0 * (ob - o) / ob);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
