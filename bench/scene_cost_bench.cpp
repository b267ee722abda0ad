// Frame cost of every screen, headless, in its busiest moment.
//
// Each screen (main, level selection, loading, the six activities) is entered
// and exercised: its entrance, then taps and drags on its own pieces (not the
// buttons that leave it). Every frame's update (Director::mainLoop without a
// renderer) is timed; the busiest second is the 60-frame window with the most
// nodes and live particles, and its mean update is given as a share of the
// 16.7 ms frame budget. Every half second the running scene is also drawn on
// the software renderer and the very quads it drew are drawn again with bare
// SDL2 calls (same textures, blend modes, transforms); the sample with the
// most quads gives the draw figures. First of all, the peak memory of a
// headless play of every screen, in a child process. Goals: update under 1 %
// of the budget, draw at most 1.15 x the bare draw.
//
// The table comes first; the registered benchmarks then time the idle
// update of each screen.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/globals.h"
#include "engine/reef.h"
#include "engine/render/sdl_renderer.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "menus/MainScreen.h"
#include "platform/headless/harness.h"
#include "tools/randomplay/driver.h"
#include "tools/randomplay/laps.h"

using namespace reef;

namespace {

constexpr int kW = 1024, kH = 768;
constexpr double kBudgetMs = 1000.0 / 60.0;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// --- the bare SDL2 draw of recorded quads -------------------------------------

/// Forwards to the software renderer and keeps what was drawn.
class RecordingRenderer : public Renderer {
 public:
  explicit RecordingRenderer(SdlRenderer& inner) : inner_(inner) {}
  void beginFrame(Color4B clear) override {
    quads.clear();
    inner_.beginFrame(clear);
  }
  void drawQuad(Texture* texture, const Quad& quad) override {
    if (quad.width > 0 && quad.height > 0 && quad.opacity > 0)
      quads.push_back({RefPtr<Texture>(texture), quad});
    inner_.drawQuad(texture, quad);
  }
  void endFrame() override { inner_.endFrame(); }
  bool readPixels(Image& out) override { return inner_.readPixels(out); }
  Size outputSize() const override { return inner_.outputSize(); }

  std::vector<std::pair<RefPtr<Texture>, Quad>> quads;

 private:
  SdlRenderer& inner_;
};

/// The same quads with plain SDL calls on a software renderer of its own.
class BareDraw {
 public:
  BareDraw() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
  }
  ~BareDraw() {
    for (auto& [t, sdl] : textures_) SDL_DestroyTexture(sdl.texture);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }

  /// Uploads what the quads need (not timed).
  void prepare(const std::vector<std::pair<RefPtr<Texture>, Quad>>& quads) {
    for (const auto& [texture, quad] : quads) {
      if (!texture || textures_.count(texture.get())) continue;
      const Image& img = texture->image();
      SDL_Surface* s =
          SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(img.data()), img.width(), img.height(), 32,
                                             img.width() * 4, SDL_PIXELFORMAT_RGBA32);
      SDL_Surface* native = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s);
      SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, native);
      SDL_FreeSurface(native);
      textures_[texture.get()] = {t, texture};
    }
  }

  void draw(const std::vector<std::pair<RefPtr<Texture>, Quad>>& quads) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (const auto& [texture, q] : quads) {
      SDL_Texture* t = texture ? textures_[texture.get()].texture : nullptr;
      const uint8_t alpha = uint8_t(std::lround(std::clamp(q.opacity, 0.0f, 1.0f) * 255));
      SDL_BlendMode blend = q.additive                                       ? SDL_BLENDMODE_ADD
                            : (texture && texture->opaque() && alpha == 255) ? SDL_BLENDMODE_NONE
                                                                             : SDL_BLENDMODE_BLEND;
      const AffineTransform& m = q.world;
      Rect src = q.source;
      if (texture && (src.size.width <= 0 || src.size.height <= 0))
        src = Rect(0, 0, float(texture->width()), float(texture->height()));
      if (t) {
        SDL_SetTextureBlendMode(t, blend);
        SDL_SetTextureColorMod(t, q.color.r, q.color.g, q.color.b);
        SDL_SetTextureAlphaMod(t, alpha);
      }
      if (t && std::fabs(m.b) < 1e-6f && std::fabs(m.c) < 1e-6f) {
        const float x0 = m.tx, x1 = m.a * q.width + m.tx;
        const float y0 = kH - m.ty, y1 = kH - (m.d * q.height + m.ty);
        SDL_FRect dst{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
        SDL_Rect s{int(src.origin.x), int(src.origin.y), int(src.size.width), int(src.size.height)};
        int flip = SDL_FLIP_NONE;
        if ((m.a < 0) != q.flipX) flip |= SDL_FLIP_HORIZONTAL;
        if ((m.d < 0) != q.flipY) flip |= SDL_FLIP_VERTICAL;
        if (flip == SDL_FLIP_NONE)
          SDL_RenderCopyF(renderer_, t, &s, &dst);
        else
          SDL_RenderCopyExF(renderer_, t, &s, &dst, 0, nullptr, SDL_RendererFlip(flip));
        continue;
      }
      // Turned (or untextured): four vertices.
      const float tw = texture ? float(texture->width()) : 1, th = texture ? float(texture->height()) : 1;
      float u0 = src.origin.x / tw, u1 = (src.origin.x + src.size.width) / tw;
      float v0 = src.origin.y / th, v1 = (src.origin.y + src.size.height) / th;
      if (q.flipX) std::swap(u0, u1);
      if (q.flipY) std::swap(v0, v1);
      const Vec2 corner[4] = {m.apply(Vec2(0, q.height)), m.apply(Vec2(q.width, q.height)),
                              m.apply(Vec2(q.width, 0)), m.apply(Vec2(0, 0))};
      const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
      SDL_Vertex v[4];
      for (int k = 0; k < 4; ++k) {
        v[k].position = SDL_FPoint{corner[k].x, kH - corner[k].y};
        v[k].color = SDL_Color{q.color.r, q.color.g, q.color.b, alpha};
        v[k].tex_coord = SDL_FPoint{uv[k][0], uv[k][1]};
      }
      static const int idx[6] = {0, 1, 2, 0, 2, 3};
      if (!t) SDL_SetRenderDrawBlendMode(renderer_, blend);
      SDL_RenderGeometry(renderer_, t, v, 4, idx, 6);
    }
    SDL_RenderFlush(renderer_);
  }

 private:
  struct Uploaded {
    SDL_Texture* texture = nullptr;
    RefPtr<Texture> keep;
  };
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unordered_map<Texture*, Uploaded> textures_;
};

// --- exercising a screen ---------------------------------------------------------

struct Frame {
  double updateMs = 0;
  size_t load = 0;  ///< Nodes plus live particles.
};

struct DrawSample {
  size_t quads = 0;
  double oursMs = 0, bareMs = 0;
};

struct ScreenFigures {
  std::string name;
  double setupMs = 0;           ///< The frame that built the screen.
  double coldMeanUpdateMs = 0;  ///< First pass, pictures decoded on first use.
  double meanUpdateMs = 0, busiestUpdateMs = 0, worstUpdateMs = 0;
  size_t busiestLoad = 0;
  DrawSample draw;          ///< The sample with the most quads.
  double drawRatioAll = 0;  ///< Sum of ours over sum of bare, every sample.
  int frames = 0;
};

void particlesIn(const Node* n, size_t& count) {
  if (auto* p = dynamic_cast<const ParticleSystem*>(n)) count += p->getParticleCount();
  for (const Node* c : n->getChildren()) particlesIn(c, count);
}

size_t loadOf(const headless::Harness& h) {
  size_t particles = 0;
  if (h.runningScene()) particlesIn(h.runningScene(), particles);
  return randomplay::countNodes(h.runningScene()).all + particles;
}

/// Pieces a child would touch that do not leave the screen.
void touchable(Node* n, const std::vector<const Node*>& avoid, std::vector<Node*>& out) {
  for (Node* c : n->getChildren()) {
    if (!c->isVisible() || dynamic_cast<SettingPanel*>(c)) continue;
    if (std::find(avoid.begin(), avoid.end(), c) != avoid.end()) continue;
    out.push_back(c);
    touchable(c, avoid, out);
  }
}

std::vector<const Node*> exits(const headless::Harness& h) {
  std::vector<const Node*> v;
  if (auto* m = h.layer<MainScreen>()) v = {m->playButton, m->moreAppsButton};
  if (auto* l = h.layer<LevelScreen>()) {
    v = {l->homeButton};
    for (int i = 1; i <= 6; ++i) v.push_back(l->levelCards[i]);
  }
  return v;
}

class Exerciser {
 public:
  Exerciser(headless::Harness& h, uint64_t seed) : h_(h), rng_(seed) {
    software_ = SdlRenderer::createSoftware(kW, kH, Size(kW, kH));
  }

  /// Plays the running screen for `seconds` (or until it leaves) and measures.
  ScreenFigures measure(const std::string& screen, double seconds, double entrance) {
    ScreenFigures f;
    f.name = screen;
    std::vector<Frame> frames;
    std::vector<DrawSample> draws;
    double oursAll = 0, bareAll = 0;
    const int total = int(seconds * 60), quiet = int(entrance * 60);
    int fingerFrames = 0;
    Vec2 from, to;
    for (int i = 0; i < total && h_.sceneName() == screen; ++i) {
      Director& d = Director::instance();
      // Input: after the entrance, a tap or a drag every so often.
      if (i >= quiet) {
        if (fingerFrames == 0 && rng_() % 20 == 0) {
          std::vector<Node*> nodes;
          const std::vector<const Node*> avoid = exits(h_);
          touchable(h_.topLayer(), avoid, nodes);
          // Points on the pieces, but never on a piece that leaves the screen.
          auto point = [&](Vec2& out) {
            for (int tries = 0; tries < 8 && !nodes.empty(); ++tries) {
              const Vec2 p = headless::canvasCentre(nodes[rng_() % nodes.size()]);
              bool onExit = false;
              for (const Node* e : avoid)
                if (e && e->getParent() &&
                    e->getParent()->nodeToWorldTransform().apply(e->getBoundingBox()).containsPoint(p))
                  onExit = true;
              if (!onExit) {
                out = p;
                return true;
              }
            }
            return false;
          };
          if (point(from) && point(to)) {
            fingerFrames = 1 + int(rng_() % 90);
            d.touchesBegan({{0, d.convertToUI(from)}});
          }
        } else if (fingerFrames > 1) {
          --fingerFrames;
          const float k = 1.0f / float(fingerFrames);
          from = from + (to - from) * k;
          d.touchesMoved({{0, d.convertToUI(from)}});
        } else if (fingerFrames == 1) {
          fingerFrames = 0;
          d.touchesEnded({{0, d.convertToUI(to)}});
        }
      }
      const auto t0 = Clock::now();
      h_.step();
      frames.push_back({msSince(t0), loadOf(h_)});

      if (i % 30 == 15 && h_.sceneName() == screen) draws.push_back(drawSample(oursAll, bareAll));
    }
    // The frame that handed over belongs to the next screen's set-up.
    if (!frames.empty() && h_.sceneName() != screen) frames.pop_back();
    if (fingerFrames > 0) {
      Director::instance().touchesCancelled({{0, Director::instance().convertToUI(to)}});
      h_.step();
    }
    f.frames = int(frames.size());
    if (frames.empty()) return f;
    double sum = 0;
    for (const Frame& fr : frames) {
      sum += fr.updateMs;
      f.worstUpdateMs = std::max(f.worstUpdateMs, fr.updateMs);
    }
    f.meanUpdateMs = sum / double(frames.size());
    // The busiest second.
    const size_t window = std::min<size_t>(60, frames.size());
    size_t bestLoad = 0, best = 0, load = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      load += frames[i].load;
      if (i >= window) load -= frames[i - window].load;
      if (i + 1 >= window && load >= bestLoad) {
        bestLoad = load;
        best = i + 1 - window;
      }
    }
    double busy = 0;
    for (size_t i = best; i < best + window; ++i) busy += frames[i].updateMs;
    f.busiestUpdateMs = busy / double(window);
    f.busiestLoad = bestLoad / window;
    for (const DrawSample& s : draws)
      if (s.quads >= f.draw.quads) f.draw = s;
    f.drawRatioAll = bareAll > 0 ? oursAll / bareAll : 0;
    return f;
  }

 private:
  DrawSample drawSample(double& oursAll, double& bareAll) {
    RecordingRenderer rec(*software_);
    Scene* scene = h_.runningScene();
    rec.beginFrame(Color4B{0, 0, 0, 255});
    scene->visit(rec, AffineTransform::identity(), 1.0f);
    rec.endFrame();
    bare_.prepare(rec.quads);
    DrawSample s;
    s.quads = rec.quads.size();
    // Best of three draws each, interleaved.
    s.oursMs = s.bareMs = 1e9;
    for (int k = 0; k < 3; ++k) {
      auto t0 = Clock::now();
      software_->beginFrame(Color4B{0, 0, 0, 255});
      scene->visit(*software_, AffineTransform::identity(), 1.0f);
      software_->endFrame();
      s.oursMs = std::min(s.oursMs, msSince(t0));
      t0 = Clock::now();
      bare_.draw(rec.quads);
      s.bareMs = std::min(s.bareMs, msSince(t0));
    }
    oursAll += s.oursMs;
    bareAll += s.bareMs;
    return s;
  }

  headless::Harness& h_;
  std::mt19937 rng_;
  std::unique_ptr<SdlRenderer> software_;
  BareDraw bare_;
};

/// Brings up a screen the way the game does; false when it does not come.
/// `setupMs` gets the cost of building it: for an activity, the loading
/// screen's most expensive frame (the one whose timer builds the activity);
/// for a menu, its scene() and first frame.
bool enter(headless::Harness& h, const std::string& screen, double* setupMs = nullptr) {
  Director& d = Director::instance();
  const int activity = randomplay::activityNumber(screen);
  if (activity > 0) {
    // Through the loading screen, as previous and next do.
    whichLevel = activity;
    d.replaceScene(LoadingScreen::scene());
    h.step();
    double worst = 0;
    for (int f = 0; f < 12 * 60 && h.sceneName() != screen; ++f) {
      const auto t0 = Clock::now();
      h.step();
      worst = std::max(worst, msSince(t0));
    }
    if (setupMs) *setupMs = worst;
    return h.sceneName() == screen;
  }
  const auto t0 = Clock::now();
  if (screen == "MainScreen") {
    d.replaceScene(MainScreen::scene());
  } else if (screen == "LevelScreen") {
    d.replaceScene(LevelScreen::scene());
  } else {
    whichLevel = 3;
    d.replaceScene(LoadingScreen::scene());
  }
  h.step();
  if (setupMs) *setupMs = msSince(t0);
  return h.sceneName() == screen;
}

const std::vector<std::string>& screens() {
  static const std::vector<std::string> s = {
      "MainScreen",          "LevelScreen",        "LoadingScreen",
      "Phase1_SwinmingView", "phase2_CoconutView", "Phase3_BabyBath",
      "phase4_CasttleView",  "phase5_DolfinWash",  "phase6_DolfinPlayView"};
  return s;
}

// Update figures leave out the frame that hands over to the next screen (the
// loading screen's last frame builds the activity): that frame is the next
// screen's set-up, given on its own.
void printTable() {
  headless::Harness h;
  std::printf(
      "update: mean of every frame (cold: pictures decoded on first use; warm: second pass), the busiest\n"
      "second's mean and its share of the %.1f ms budget, the worst warm frame, the busiest second's load\n"
      "(nodes + live particles). draw: the sample with the most quads, ours against bare SDL2, and the\n"
      "ratio over all samples.\n",
      kBudgetMs);
  std::printf("%-22s %8s %6s %9s %9s %9s %8s %9s %6s | %6s %8s %8s %6s %6s\n", "screen", "setup ms", "frames",
              "cold ms", "warm ms", "busy ms", "budget", "worst ms", "load", "quads", "draw ms", "bare ms",
              "ratio", "all");
  int n = 0;
  for (const std::string& screen : screens()) {
    const bool loading = screen == "LoadingScreen";
    const double seconds = loading ? 10 : 40, entrance = loading ? 0 : 4;
    double setup = 0;
    if (!enter(h, screen, &setup)) {
      std::printf("%-22s did not come up (now %s)\n", screen.c_str(), h.sceneName().c_str());
      continue;
    }
    const uint64_t seed = 100 + n++;
    const double cold = Exerciser(h, seed).measure(screen, seconds, entrance).meanUpdateMs;
    if (!enter(h, screen)) continue;
    ScreenFigures f = Exerciser(h, seed).measure(screen, seconds, entrance);
    std::printf("%-22s %8.2f %6d %9.4f %9.4f %9.4f %7.3f%% %9.3f %6zu | %6zu %8.3f %8.3f %6.3f %6.3f\n",
                f.name.c_str(), setup, f.frames, cold, f.meanUpdateMs, f.busiestUpdateMs,
                100 * f.busiestUpdateMs / kBudgetMs, f.worstUpdateMs, f.busiestLoad, f.draw.quads,
                f.draw.oursMs, f.draw.bareMs, f.draw.bareMs > 0 ? f.draw.oursMs / f.draw.bareMs : 0.0,
                f.drawRatioAll);
  }
}

// Peak memory of a headless play of every screen (two leak laps: every
// activity by next and previous, the menus by the back key), in a process of
// its own so the benchmark's own copies of the pictures do not count.
void printPlaythroughMemory() {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    setMessagesMuted(true);
    headless::Harness h;
    randomplay::LapRunner runner(h);
    const randomplay::LapReport report = runner.run(2);
    _exit(report.problems.empty() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) {
    std::printf("peak memory of the headless playthrough: not measured\n");
    return;
  }
  std::printf("peak memory of the headless playthrough (every screen, two laps): %ld kB%s\n", usage.ru_maxrss,
              WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : " (the laps reported a problem)");
}

// Idle update of each screen once its entrance is over.
void BM_IdleUpdate(benchmark::State& state) {
  const std::string& screen = screens()[size_t(state.range(0))];
  headless::Harness h;
  if (!enter(h, screen)) {
    state.SkipWithError("the screen did not come up");
    return;
  }
  state.SetLabel(screen);
  if (screen != "LoadingScreen") h.advance(4);
  for (auto _ : state) {
    if (h.sceneName() != screen) {
      // The loading screen hands over after a second: bring it back untimed.
      state.PauseTiming();
      const bool back = enter(h, screen);
      state.ResumeTiming();
      if (!back) break;
    }
    h.step();
  }
}
BENCHMARK(BM_IdleUpdate)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setMessagesMuted(true);
  printPlaythroughMemory();
  printTable();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
