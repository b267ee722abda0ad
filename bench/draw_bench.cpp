// Cost of a busy synthetic frame on the software renderer (about 80 sprites,
// four of them full-screen 1024x768, opaque and with alpha; more than half
// turned, as on the real screens) against the plain SDL2 baseline
// (bench/baseline) drawing the same recorded frame from the same pictures;
// what pixman's own paths save over our kernels alone; and the PNG encoding
// of a frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/recording.h"
#include "engine/reef.h"
#include "engine/render/png.h"
#include "engine/render/raster.h"
#include "engine/render/software_renderer.h"
#include "sdl2_baseline.h"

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
      const float rotation = i % 9 < 5 ? float(15 + i * 7) : 0.0f;  // 5 in 9 turned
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

// The frame drawn by the plain SDL2 baseline from a recording of it (pictures
// written as files, loaded by the baseline itself), on its own software renderer.
struct Baseline {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  BaselineScreen* screen = nullptr;
  std::string dir;

  explicit Baseline(Node* root) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    auto sw = SoftwareRenderer::create(kW, kH, Size(kW, kH));
    benchrec::RecordingRenderer rec(*sw);
    rec.beginFrame(Color4B{0, 0, 0, 255});
    root->visit(rec, AffineTransform::identity(), 1.0f);
    rec.endFrame();
    char tmpl[] = "/tmp/tl-draw-bench-XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    const std::string path = benchrec::writeRecording(rec.quads, dir, Size(kW, kH), rec.clear);
    if (!path.empty()) screen = baseline_load(renderer, path.c_str());
  }
  ~Baseline() {
    baseline_free(screen);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  void draw() {
    if (screen) baseline_draw(screen);
  }
};

void drawOurs(SoftwareRenderer& r, Node* root) {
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
  auto r = SoftwareRenderer::create(kW, kH, Size(kW, kH));
  r->setThreads(1);
  setPixmanDrawing(state.range(0) != 0);
  drawOurs(*r, gFrame->root);
  for (auto _ : state) drawOurs(*r, gFrame->root);
  setPixmanDrawing(true);
}
BENCHMARK(BM_OurFrame)->Arg(1)->Arg(0)->ArgName("pixman")->Unit(benchmark::kMillisecond);

void BM_BaselineFrame(benchmark::State& state) {
  Baseline baseline(gFrame->root);
  baseline.draw();
  for (auto _ : state) baseline.draw();
}
BENCHMARK(BM_BaselineFrame)->Unit(benchmark::kMillisecond);

// A frame as a screenshot: read back and encoded as PNG.
void BM_EncodeFramePng(benchmark::State& state) {
  auto r = SoftwareRenderer::create(kW, kH, Size(kW, kH));
  drawOurs(*r, gFrame->root);
  Image frame;
  r->readPixels(frame);
  std::vector<unsigned char> bytes;
  for (auto _ : state) encodePng(frame, bytes);
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_EncodeFramePng)->Unit(benchmark::kMillisecond);

void BM_FullScreenOpaque(benchmark::State& state) {
  auto r = SoftwareRenderer::create(kW, kH, Size(kW, kH));
  r->setThreads(1);
  setPixmanDrawing(state.range(0) != 0);
  Sprite* s = Sprite::createWithTexture(gFrame->items[0].texture);
  s->retain();
  s->setPosition(512, 384);
  drawOurs(*r, s);
  for (auto _ : state) drawOurs(*r, s);
  s->release();
  setPixmanDrawing(true);
}
BENCHMARK(BM_FullScreenOpaque)->Arg(1)->Arg(0)->ArgName("pixman")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setMessagesMuted(true);
  Frame frame;
  gFrame = &frame;
  {
    // Figures first.
    auto ours = SoftwareRenderer::create(kW, kH, Size(kW, kH));
    ours->setThreads(1);  // one thread, as the baseline draws
    Baseline baseline(frame.root);
    // Frame by frame in turn, medians: each way meets the same state of the
    // machine (other processes, caches, the allocator's free memory).
    std::vector<double> vo, vb, vk;
    for (int i = 0; i < 60; ++i) {
      vo.push_back(msPerFrame([&] { drawOurs(*ours, frame.root); }, 1));
      vb.push_back(msPerFrame([&] { baseline.draw(); }, 1));
      setPixmanDrawing(false);
      vk.push_back(msPerFrame([&] { drawOurs(*ours, frame.root); }, 1));
      setPixmanDrawing(true);
    }
    auto median = [](std::vector<double> v) {
      std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const double o = median(vo), b = median(vb), k = median(vk);
    const int turned = baseline.screen ? baseline_turned(baseline.screen) : 0;
    std::printf("busy frame (%zu sprites, %d turned, 4 full-screen): ours %.3f ms, SDL2 baseline %.3f ms, ratio %.3f\n",
                frame.items.size(), turned, o, b, o / b);
    std::printf("same frame with our kernels alone (pixman off): %.3f ms (pixman saves %.1f%%)\n", k,
                100.0 * (k - o) / k);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
