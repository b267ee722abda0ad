// The engine's drawing of every real screen against a plain SDL2 program
// drawing the same frame (bench/baseline, C, no engine code).
//
// Each screen (main, level selection, loading, the six activities, and
// frames of a round-fade transition) is brought up the way the game does and
// played to a busy moment; the frame is recorded (pictures and sprites) and
// the baseline loads the recording by itself. Then, in software (our
// renderer on one thread, against the baseline on SDL's software renderer,
// which samples turned and scaled pictures nearest) and on whatever
// accelerated renderer SDL finds in a window (under Xvfb: Mesa's OpenGL on
// its software rasteriser), engine and baseline draw that frame in turn,
// frame by frame; each figure is the median frame time (the drawing waits
// for the renderer to finish). Printed per screen: ms a frame, the ratio
// engine / baseline, the software frame in full-screen blended blits (one
// SDL_BlitSurface of a 1024x768 picture with alpha), how far the two
// pictures are apart (mean difference per channel, 0..255, and the share of
// pixels with a channel more than 32 apart), and the frame's PNG encoding
// (time and size) against SDL2_image's writer at its default compression.
// Then each screen's pixels: the straight one-to-one copies alone, ours
// against SDL's; and the whole frame, ours and SDL's, against the drawing
// worked out exactly (tests/engine/draw_reference.h: bilinear in double
// precision). Transition frames are also given against the same moment
// without the cover.
//
// Then the set-up of each screen as a window pays it (pictures decoded as
// they load, uploaded when first drawn), with the process's memory, in a
// child process of its own.
//
//   screen_draw_bench [--frames N] [--no-setup] [--screen NAME] [--no-pixman]
//     N: frames each (default 60); run under xvfb-run for the accelerated
//     columns. --no-setup: the drawing only. --screen: that screen alone
//     (its drawing, no transitions; for a profiler). --no-pixman: our span
//     kernels draw what pixman otherwise draws (straight untinted copies).
#include <SDL.h>
#include <SDL_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/transition_round_fade.h"
#include "menus/activity_scenes.h"
#include "bench/recording.h"
#include "bench/screens.h"
#include "engine/render/png.h"
#include "engine/render/raster.h"
#include "engine/render/software_renderer.h"
#include "tests/engine/draw_reference.h"
#include "sdl2_baseline.h"

using namespace reef;
using benchscreens::Clock;
using benchscreens::msSince;

namespace {

constexpr int kW = 1024, kH = 768;

// Waits until SDL's renderer has finished what it was given (a GPU, or
// Mesa's threads, may still be drawing when the calls return).
void finish(SDL_Renderer* r) {
  SDL_RenderFlush(r);
  Uint32 pixel = 0;
  const SDL_Rect one{0, 0, 1, 1};
  SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
}

bool readAll(SDL_Renderer* r, Image& out) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r, &w, &h);
  out = Image(w, h);
  return SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4) == 0;
}

struct Apart {
  double mean = 0, share = 0;  ///< Mean channel difference; share of pixels > 32 apart (%).
};

Apart apart(const Image& a, const Image& b) {
  Apart d;
  if (a.width() != b.width() || a.height() != b.height() || a.empty()) return {255, 100};
  long sum = 0, far = 0;
  const size_t n = size_t(a.width()) * a.height();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t *p = a.data() + i * 4, *q = b.data() + i * 4;
    int most = 0;
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(p[c] - q[c]);
      sum += diff;
      most = std::max(most, diff);
    }
    far += most > 32;
  }
  d.mean = double(sum) / (3.0 * double(n));
  d.share = 100.0 * double(far) / double(n);
  return d;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// One renderer pair: the engine's and the baseline's, on the same kind of output.
struct Pair {
  const char* name;
  std::unique_ptr<Renderer> engine;
  SDL_Renderer* baseline = nullptr;
  SDL_Surface* surface = nullptr;  // the baseline's software output
  SDL_Window* windows[2] = {nullptr, nullptr};
  std::string why;  // why there is none

  ~Pair() {
    engine.reset();
    if (baseline) SDL_DestroyRenderer(baseline);
    if (surface) SDL_FreeSurface(surface);
    for (SDL_Window* w : windows)
      if (w) SDL_DestroyWindow(w);
  }
};

std::unique_ptr<Pair> softwarePair() {
  auto p = std::make_unique<Pair>();
  p->name = "software";
  auto ours = SoftwareRenderer::create(kW, kH, Size(kW, kH));
  ours->setThreads(1);  // one thread, as the baseline draws
  p->engine = std::move(ours);
  p->surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  p->baseline = SDL_CreateSoftwareRenderer(p->surface);
  return p;
}

std::unique_ptr<Pair> acceleratedPair() {
  auto p = std::make_unique<Pair>();
  p->name = "accelerated";
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    p->why = "no display (run under xvfb-run for these columns)";
    return p;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    p->why = SDL_GetError();
    return p;
  }
  for (int i = 0; i < 2; ++i)
    p->windows[i] = SDL_CreateWindow(i ? "baseline" : "engine", 0, 0, kW, kH, SDL_WINDOW_SHOWN);
  if (!p->windows[0] || !p->windows[1]) {
    p->why = SDL_GetError();
    return p;
  }
  p->baseline = SDL_CreateRenderer(p->windows[1], -1, SDL_RENDERER_ACCELERATED);
  SDL_RendererInfo info{};
  if (!p->baseline || SDL_GetRendererInfo(p->baseline, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) {
    p->why = "SDL found no accelerated renderer";
    return p;
  }
  // The engine's window renderer on the same driver, even where it would
  // rather draw in software (OpenGL on a software rasteriser).
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, info.name);
  p->engine = makeWindowRenderer(p->windows[0], Size(kW, kH), WindowDrawing::kAccelerated);
  static std::string label;
  label = std::string("accelerated (") + info.name + ")";
  p->name = label.c_str();
  return p;
}

struct Figures {
  double engineMs = 0, baselineMs = 0;
  Apart apart;
  bool measured = false;
  Image ours, theirs;  ///< The two frames.
  // The frame as a screenshot: our PNG encoding, and SDL2_image's writer at
  // its default compression for comparison (ms, bytes).
  double pngMs = 0, defaultPngMs = 0;
  size_t pngBytes = 0, defaultPngBytes = 0;
};

void encodings(const Image& frame, Figures& f) {
  std::vector<double> t;
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    encodePng(frame, bytes);
    t.push_back(msSince(t0));
  }
  f.pngMs = median(t);
  f.pngBytes = bytes.size();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(frame.data()), frame.width(),
                                                      frame.height(), 32, frame.width() * 4, SDL_PIXELFORMAT_RGBA32);
  const std::string file = "/tmp/tl-screen-default-" + std::to_string(getpid()) + ".png";
  const auto t0 = Clock::now();
  if (s && IMG_SavePNG(s, file.c_str()) == 0) {
    f.defaultPngMs = msSince(t0);
    std::error_code ec;
    f.defaultPngBytes = size_t(std::filesystem::file_size(file, ec));
  }
  if (s) SDL_FreeSurface(s);
  std::remove(file.c_str());
}

Figures compare(Pair& pair, Scene* scene, const std::string& recording, int rounds) {
  Figures f;
  if (!pair.engine || !pair.baseline) return f;
  BaselineScreen* base = baseline_load(pair.baseline, recording.c_str());
  if (!base) return f;
  Renderer& r = *pair.engine;
  auto drawEngine = [&] {
    r.beginFrame(Color4B{0, 0, 0, 255});
    scene->visit(r, AffineTransform::identity(), 1.0f);
    r.finish();
  };
  auto drawBaseline = [&] {
    baseline_draw(base);
    finish(pair.baseline);
  };
  // Uploads and first-use costs out of the way, then the two pictures.
  drawEngine();
  drawBaseline();
  Image ours, theirs;
  drawEngine();
  r.readPixels(ours);
  drawBaseline();
  readAll(pair.baseline, theirs);
  f.apart = apart(ours, theirs);
  if (!pair.windows[0]) encodings(ours, f);
  f.ours = std::move(ours);
  f.theirs = std::move(theirs);
  // Frame by frame in turn, so both meet the same state of the machine (other
  // processes, caches, the allocator's free memory).
  std::vector<double> e, b;
  for (int frame = 0; frame < rounds; ++frame) {
    auto t0 = Clock::now();
    drawEngine();
    e.push_back(msSince(t0));
    t0 = Clock::now();
    drawBaseline();
    b.push_back(msSince(t0));
  }
  f.engineMs = median(e);
  f.baselineMs = median(b);
  if (std::getenv("TL_VISIT_ONLY")) {
    struct Null : Renderer {
      void beginFrame(Color4B) override {}
      void drawQuad(Texture*, const Quad&) override {}
      void endFrame() override {}
      bool readPixels(Image&) override { return false; }
      Size outputSize() const override { return Size(kW, kH); }
    } null;
    std::vector<double> v;
    for (int i = 0; i < rounds; ++i) {
      auto t0 = Clock::now();
      scene->visit(null, AffineTransform::identity(), 1.0f);
      v.push_back(msSince(t0));
    }
    std::printf("visit alone %.3f ms\n", median(v));
  }
  f.measured = true;
  baseline_free(base);
  return f;
}

// The engine's median frame of `scene` alone (no baseline).
double engineOnly(Pair& pair, Scene* scene, int frames) {
  if (!pair.engine || !pair.baseline) return 0;
  Renderer& r = *pair.engine;
  std::vector<double> t;
  for (int i = 0; i <= frames; ++i) {
    const auto t0 = Clock::now();
    r.beginFrame(Color4B{0, 0, 0, 255});
    scene->visit(r, AffineTransform::identity(), 1.0f);
    r.finish();
    if (i > 0) t.push_back(msSince(t0));
  }
  return median(t);
}

// Pixel figures of a screen (software): the straight one-to-one copies
// alone, ours against SDL's; the whole frame, ours and SDL's, against the
// drawing worked out exactly.
struct Pixels {
  double exactSame = 0;  ///< Share of the one-to-one copies' pixels alike (%).
  int exactMost = 0;     ///< Their largest channel difference.
  int exactQuads = 0;
  long exactFar = 0;     ///< Their pixels more than 3 levels apart.
  int fractional = 0;    ///< One-to-one copies at fractions of a pixel, left out.
  Apart ours, sdl;       ///< Against the exact drawing.
};

struct Row {
  std::string name;
  size_t sprites = 0;
  int turned = 0;
  Figures software, accelerated;
  std::vector<benchrec::Recorded> quads;
  Color4B clear{0, 0, 0, 255};
  Pixels pixels;
};

// Records the running scene into dir; the recording's path.
std::string record(Scene* scene, const std::string& dir, Row& row) {
  auto sw = SoftwareRenderer::create(kW, kH, Size(kW, kH));
  benchrec::RecordingRenderer rec(*sw);
  rec.beginFrame(Color4B{0, 0, 0, 255});
  scene->visit(rec, AffineTransform::identity(), 1.0f);
  rec.endFrame();
  row.sprites = rec.quads.size();
  row.quads = rec.quads;
  row.clear = rec.clear;
  return benchrec::writeRecording(rec.quads, dir, Size(kW, kH), rec.clear);
}

bool oneToOne(const benchrec::Recorded& r) {
  const Quad& q = r.quad;
  const AffineTransform& m = q.world;
  auto is = [](float v, float want) { return std::fabs(v - want) < 1e-4f; };
  Rect src = q.source;
  if (r.texture && (src.size.width <= 0 || src.size.height <= 0))
    src = Rect(0, 0, float(r.texture->width()), float(r.texture->height()));
  return r.texture && !q.flipX && !q.flipY && !q.additive && is(m.a, 1) && is(m.d, 1) && is(m.b, 0) && is(m.c, 0) &&
         is(src.size.width, q.width) && is(src.size.height, q.height);
}

Pixels pixelsOf(const Row& row, const std::string& dir) {
  Pixels p;
  // The exact drawing of the whole frame.
  drawref::ReferenceCanvas exact(kW, kH, Size(kW, kH));
  exact.clear(row.clear);
  for (const benchrec::Recorded& r : row.quads) {
    const Image* picture = r.texture ? &r.texture->image() : nullptr;
    exact.draw(picture, r.quad);
  }
  const Image truth = exact.image();
  p.ours = apart(row.software.ours, truth);
  p.sdl = apart(row.software.theirs, truth);
  // The one-to-one copies alone, on both.
  // The one-to-one copies at whole pixels alone (SDL truncates a position
  // where ours rounds it: those at fractions of a pixel are counted apart).
  std::vector<benchrec::Recorded> straight;
  for (const benchrec::Recorded& r : row.quads) {
    if (!oneToOne(r)) continue;
    const bool whole = std::fabs(r.quad.world.tx - std::round(r.quad.world.tx)) < 1e-4f &&
                       std::fabs(r.quad.world.ty - std::round(r.quad.world.ty)) < 1e-4f;
    if (whole)
      straight.push_back(r);
    else
      ++p.fractional;
  }
  p.exactQuads = int(straight.size());
  const std::string rec = benchrec::writeRecording(straight, dir + "/one-to-one", Size(kW, kH), row.clear);
  auto ours = SoftwareRenderer::create(kW, kH, Size(kW, kH));
  ours->beginFrame(row.clear);
  for (const benchrec::Recorded& r : straight) ours->drawQuad(r.texture.get(), r.quad);
  Image a, b;
  ours->readPixels(a);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  if (BaselineScreen* base = rec.empty() ? nullptr : baseline_load(sdl, rec.c_str())) {
    baseline_draw(base);
    readAll(sdl, b);
    baseline_free(base);
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
  if (b.width() == kW) {
    long same = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Color4B u = a.pixel(x, y), v = b.pixel(x, y);
        const int most = std::max({std::abs(u.r - v.r), std::abs(u.g - v.g), std::abs(u.b - v.b)});
        same += most == 0;
        p.exactMost = std::max(p.exactMost, most);
        p.exactFar += most > 3;
      }
    p.exactSame = 100.0 * double(same) / (double(kW) * kH);
  }
  return p;
}

int turnedIn(const std::string& recording) {
  // What the baseline drew turned (one software draw of its own).
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  int turned = 0;
  if (BaselineScreen* b = baseline_load(r, recording.c_str())) {
    baseline_draw(b);
    turned = baseline_turned(b);
    baseline_free(b);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
  return turned;
}

// One SDL_BlitSurface of a full 1024x768 picture with alpha onto the frame:
// the floor a frame's cost is counted in (median ms).
double blendedBlitMs() {
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* layer = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  auto* px = static_cast<uint32_t*>(layer->pixels);
  for (int i = 0; i < kW * kH; ++i) px[i] = uint32_t((i * 2654435761u) >> 8) | uint32_t(40 + i % 200) << 24;
  SDL_SetSurfaceBlendMode(layer, SDL_BLENDMODE_BLEND);
  std::vector<double> t;
  for (int i = 0; i < 41; ++i) {
    const auto t0 = Clock::now();
    SDL_BlitSurface(layer, nullptr, frame, nullptr);
    t.push_back(msSince(t0));
  }
  SDL_FreeSurface(layer);
  SDL_FreeSurface(frame);
  return median(t);
}

double gBlitMs = 1;

void printRow(const Row& row) {
  std::printf("%-26s %5zu %5d", row.name.c_str(), row.sprites, row.turned);
  for (const Figures* f : {&row.software, &row.accelerated}) {
    if (!f->measured) {
      std::printf(" | %8s %8s %6s %12s", "-", "-", "-", "-");
      if (f == &row.software) std::printf(" %5s", "-");
      continue;
    }
    std::printf(" | %8.3f %8.3f %6.3f %5.2f %5.2f%%", f->engineMs, f->baselineMs, f->engineMs / f->baselineMs,
                f->apart.mean, f->apart.share);
    if (f == &row.software) std::printf(" %5.1f", f->engineMs / gBlitMs);
  }
  if (row.software.pngBytes)
    std::printf(" | %5.1f ms %4zu kB (default %5.1f ms %4zu kB)", row.software.pngMs, row.software.pngBytes / 1024,
                row.software.defaultPngMs, row.software.defaultPngBytes / 1024);
  std::printf("\n");
  std::fflush(stdout);
}

// Seconds after a screen comes up when it is at its busiest: entrances done,
// the pointing hand and the characters going.
double settle(const std::string& screen) { return screen == "LoadingScreen" ? 0.5 : 4.0; }

void drawTable(int rounds, const std::string& only) {
  auto software = softwarePair();
  auto accelerated = acceleratedPair();
  gBlitMs = blendedBlitMs();
  std::printf("engine against a plain SDL2 program drawing the same recorded frame; medians of %d frames\n"
              "each, drawn in turn. ms a frame, ratio engine / baseline, pictures apart: mean difference per\n"
              "channel and the share of pixels more than 32 apart. software: ours (one thread, bilinear)\n"
              "against SDL's software renderer (nearest), %dx%d, and the frame in full-screen blended blits\n"
              "(one SDL_BlitSurface of a %dx%d picture with alpha: %.3f ms); %s.\n",
              rounds, kW, kH, kW, kH, gBlitMs,
              accelerated->engine ? accelerated->name : ("accelerated: " + accelerated->why).c_str());
  std::printf("%-26s %5s %5s | %8s %8s %6s %12s %5s | %8s %8s %6s %12s | %s\n", "screen", "quads", "turn", "engine",
              "base", "ratio", "apart", "blits", "engine", "base", "ratio", "apart", "PNG of the frame");
  std::vector<Row> rows;
  char tmpl[] = "/tmp/tl-screens-XXXXXX";
  const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
  headless::Harness h;

  auto measure = [&](const std::string& name) {
    Row row;
    row.name = name;
    const std::string here = dir + "/" + std::to_string(std::hash<std::string>()(name));
    const std::string rec = record(h.runningScene(), here, row);
    if (rec.empty()) {
      std::printf("%-26s could not be recorded\n", name.c_str());
      return row;
    }
    row.turned = turnedIn(rec);
    row.software = compare(*software, h.runningScene(), rec, rounds);
    row.accelerated = compare(*accelerated, h.runningScene(), rec, rounds);
    printRow(row);
    if (row.software.measured) row.pixels = pixelsOf(row, here);
    row.quads.clear();
    return row;
  };
  for (const std::string& screen : benchscreens::screens()) {
    if (!only.empty() && screen != only) continue;
    if (!benchscreens::enter(h, screen)) {
      std::printf("%-26s did not come up (now %s)\n", screen.c_str(), h.sceneName().c_str());
      continue;
    }
    h.advance(settle(screen));
    rows.push_back(measure(screen));
  }
  if (!only.empty()) return;
  // The pixels: one-to-one copies alone (ours against SDL's), and the whole
  // frame against the drawing worked out exactly (bilinear, double precision).
  std::printf("pixels, software. 1:1: the straight one-to-one copies at whole pixels alone, ours against SDL's\n"
              "(copies; at fractions: those left out), pixels alike, the largest channel difference and the pixels\n"
              "more than 3 apart. Then the whole frame against the drawing worked out exactly.\n");
  std::printf("%-26s %6s %9s %9s %7s %6s | %-23s | %-23s\n", "screen", "copies", "at fract.", "alike", "largest",
              ">3", "ours vs exact", "SDL vs exact");
  for (const Row& r : rows) {
    if (!r.software.measured) continue;
    std::printf("%-26s %6d %9d %8.3f%% %7d %6ld | mean %5.2f, %6.3f%% >32 | mean %5.2f, %6.3f%% >32\n",
                r.name.c_str(), r.pixels.exactQuads, r.pixels.fractional, r.pixels.exactSame, r.pixels.exactMost,
                r.pixels.exactFar, r.pixels.ours.mean, r.pixels.ours.share, r.pixels.sdl.mean, r.pixels.sdl.share);
  }
  // The round fade from the level selection: to the main screen (its home
  // button) and to the bath (its first card), every frame of it: the cover
  // 17 times its size and crossing every edge, then smaller, nearly its own
  // size, and growing again over the incoming screen. Each frame against the
  // same moment drawn without the cover (the screen shown behind it), in
  // turn; a few moments are printed, then the worst and the median ratio.
  std::printf("%-26s %-12s %8s %8s %6s | %8s %8s %6s\n", "transition frame", "behind it", "with", "without",
              "x", "with", "without", "x");
  const int sweep = std::max(5, rounds / 6);
  for (const char* to : {"MainScreen", "Phase1_SwinmingView"}) {
    if (!benchscreens::enter(h, "LevelScreen")) break;
    h.advance(settle("LevelScreen"));
    whichLevel = 1;
    replaceWithRoundFade(std::string(to) == "MainScreen" ? MainScreen::scene() : activityScene(1));
    h.step();
    auto* fade = dynamic_cast<TransitionScene*>(h.runningScene());
    if (!fade) break;
    struct Worst {
      double ratio = 0, at = 0;
      std::vector<double> all;
    } worst[2];
    const double shown[] = {0.05, 0.4, 0.7, 0.8, 1.1, 1.4};
    size_t next = 0;
    for (int frame = 1; h.runningScene() == fade; ++frame, h.step()) {
      const double t = frame / 60.0;
      Scene* behind = fade->getOutScene() && fade->getOutScene()->isVisible() ? fade->getOutScene() : fade->getInScene();
      const bool print = next < std::size(shown) && t >= shown[next] - 1e-9;
      if (print) {
        ++next;
        char name[64];
        std::snprintf(name, sizeof name, "fade to %.12s %.2f s", to, t);
        std::printf("%-26s %-12.12s", name,
                    headless::screenName(behind->getChildren().empty() ? behind : behind->getChildren()[0]).c_str());
      }
      int k = 0;
      for (Pair* p : {software.get(), accelerated.get()}) {
        std::vector<double> with, without;
        for (int i = 0; i < (print ? rounds : sweep); ++i) {
          with.push_back(engineOnly(*p, fade, 1));
          without.push_back(engineOnly(*p, behind, 1));
        }
        const double a = median(with), b = median(without);
        if (a > 0 && b > 0) {
          worst[k].all.push_back(a / b);
          if (a / b > worst[k].ratio) worst[k].ratio = a / b, worst[k].at = t;
        }
        if (print) {
          if (a > 0 && b > 0)
            std::printf(" | %8.3f %8.3f %6.2f", a, b, a / b);
          else
            std::printf(" | %8s %8s %6s", "-", "-", "-");
        }
        ++k;
      }
      if (print) std::printf("\n");
      std::fflush(stdout);
    }
    std::printf("%-39s", ("every frame to " + std::string(to).substr(0, 12)).c_str());
    for (const Worst& w : worst) {
      if (w.all.empty())
        std::printf(" | %26s", "-");
      else
        std::printf(" | worst %5.2f at %.2f s, median %4.2f", w.ratio, w.at, median(w.all));
    }
    std::printf("\n");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Every screen brought up with pictures decoded as they load and drawn on the
// software renderer every frame (uploads included), as a window session
// does; the heaviest frame of each set-up, the memory after it.
void setupRows() {
  setMessagesMuted(true);
  headless::Options o;
  o.render = true;
  headless::Harness h(o);
  std::printf("set-up as a window pays it (decoded, uploaded, drawn), twice through, then memory:\n");
  std::printf("%-24s %10s %10s %10s %10s\n", "screen", "setup ms", "again ms", "RSS MiB", "peak MiB");
  for (const std::string& screen : benchscreens::screens()) {
    double first = 0, again = 0;
    if (!benchscreens::enter(h, screen, &first)) continue;
    h.advance(settle(screen));
    if (!benchscreens::enter(h, "MainScreen") || !benchscreens::enter(h, screen, &again)) continue;
    h.advance(settle(screen));
    std::printf("%-24s %10.2f %10.2f %10.1f %10.1f\n", screen.c_str(), first, again,
                double(benchscreens::statusKb("VmRSS:")) / 1024, double(benchscreens::statusKb("VmHWM:")) / 1024);
    std::fflush(stdout);
  }
}

// The set-up rows in a child process of their own, so that their memory is
// theirs alone.
void setupTable() {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    setupRows();  // the harness, and its data folder, go with it
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 60;
  bool setup = true;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--no-setup") == 0) setup = false;
    if (std::strcmp(argv[i], "--no-pixman") == 0) setPixmanDrawing(false);
    if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc) only = argv[i + 1];
  }
  setMessagesMuted(true);
  if (setup) setupTable();
  drawTable(frames, only);
  return 0;
}
