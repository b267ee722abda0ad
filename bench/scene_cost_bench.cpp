// Frame cost of every screen, headless, in its busiest moment.
//
// Each screen (main, level selection, loading, the six activities) is entered
// and exercised: its entrance, then taps and drags on its own pieces (not the
// buttons that leave it). Every frame's update (Director::mainLoop without a
// renderer) is timed; the busiest second is the 60-frame window with the most
// nodes and live particles, and its mean update is given as a share of the
// 16.7 ms frame budget. Every two seconds (from half a second in) the running
// scene is also drawn on the software renderer, and the frame it drew is
// recorded and drawn again by the plain SDL2 baseline (bench/baseline, which
// loads the pictures itself); the sample with the most quads gives the draw
// figures. The set-up of each
// screen is measured as a window pays it: pictures decoded as they load and
// uploaded when first drawn. First of all, the peak memory of a play of every
// screen drawn every frame, in a child process. Goals: update under 1 % of
// the budget, draw at most 1.10 x the baseline's.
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
#include "bench/recording.h"
#include "bench/screens.h"
#include "engine/render/software_renderer.h"
#include "sdl2_baseline.h"
#include "components/SettingPanel.h"
#include "platform/headless/laps.h"

using namespace reef;

namespace {

constexpr int kW = 1024, kH = 768;
constexpr double kBudgetMs = 1000.0 / 60.0;

using benchscreens::Clock;
using benchscreens::enter;
using benchscreens::msSince;
using benchscreens::screens;

// --- the baseline's draw of a recorded frame -----------------------------------

/// Draws recorded frames with the plain SDL2 baseline on a software renderer of its own.
class BaselineDraw {
 public:
  BaselineDraw() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    char tmpl[] = "/tmp/tl-scene-cost-XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
  }
  ~BaselineDraw() {
    baseline_free(screen_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  /// Records the quads and loads them (not timed); false when it cannot.
  bool prepare(const std::vector<benchrec::Recorded>& quads) {
    baseline_free(screen_);
    screen_ = nullptr;
    const std::string rec = benchrec::writeRecording(quads, dir_, Size(kW, kH), Color4B{0, 0, 0, 255});
    if (!rec.empty()) screen_ = baseline_load(renderer_, rec.c_str());
    return screen_ != nullptr;
  }
  void draw() { baseline_draw(screen_); }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  BaselineScreen* screen_ = nullptr;
  std::string dir_;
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
    software_ = SoftwareRenderer::create(kW, kH, Size(kW, kH));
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

      if (i % 120 == 30 && h_.sceneName() == screen) draws.push_back(drawSample(oursAll, bareAll));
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
    benchrec::RecordingRenderer rec(*software_);
    Scene* scene = h_.runningScene();
    rec.beginFrame(Color4B{0, 0, 0, 255});
    scene->visit(rec, AffineTransform::identity(), 1.0f);
    rec.endFrame();
    DrawSample s;
    if (!baseline_.prepare(rec.quads)) return s;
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
      baseline_.draw();
      s.bareMs = std::min(s.bareMs, msSince(t0));
    }
    oursAll += s.oursMs;
    bareAll += s.bareMs;
    return s;
  }

  headless::Harness& h_;
  std::mt19937 rng_;
  std::unique_ptr<SoftwareRenderer> software_;
  BaselineDraw baseline_;
};

// Update figures leave out the frame that hands over to the next screen (the
// loading screen's last frame builds the activity): that frame is the next
// screen's set-up, given on its own.
// Set-up as a window pays it: pictures decoded as they load, every frame
// drawn on the software renderer (first draws upload).
std::map<std::string, double> windowSetups() {
  std::map<std::string, double> setup;
  headless::Options o;
  o.render = true;
  headless::Harness h(o);
  for (const std::string& screen : screens()) {
    double ms = 0;
    if (enter(h, screen, &ms)) setup[screen] = ms;
    h.advance(1);
  }
  return setup;
}

void printTable() {
  const std::map<std::string, double> setups = windowSetups();
  headless::Harness h;
  std::printf(
      "setup: the frame that builds the screen, decoding and uploading as a window does. update: mean\n"
      "of every frame (cold: pictures decoded on first use; warm: second pass), the busiest second's\n"
      "mean and its share of the %.1f ms budget, the worst warm frame, the busiest second's load\n"
      "(nodes + live particles). draw: the sample with the most quads, ours against the plain SDL2\n"
      "baseline drawing the same recorded frame, and the ratio over all samples.\n",
      kBudgetMs);
  std::printf("%-22s %8s %6s %9s %9s %9s %8s %9s %6s | %6s %8s %8s %6s %6s\n", "screen", "setup ms", "frames",
              "cold ms", "warm ms", "busy ms", "budget", "worst ms", "load", "quads", "draw ms", "base ms",
              "ratio", "all");
  int n = 0;
  for (const std::string& screen : screens()) {
    const bool loading = screen == "LoadingScreen";
    const double seconds = loading ? 10 : 40, entrance = loading ? 0 : 4;
    const double setup = setups.count(screen) ? setups.at(screen) : 0;
    if (!enter(h, screen)) {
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

// Peak memory of a play of every screen drawn every frame on the software
// renderer, as a window does (two leak laps: every activity by next and
// previous, the menus by the back key), in a process of its own so the
// benchmark's own copies of the pictures do not count.
void printPlaythroughMemory() {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    setMessagesMuted(true);
    headless::Options o;
    o.render = true;
    headless::Harness h(o);
    randomplay::LapRunner runner(h);
    const randomplay::LapReport report = runner.run(2);
    _exit(report.problems.empty() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) {
    std::printf("peak memory of the drawn playthrough: not measured\n");
    return;
  }
  std::printf("peak memory of the drawn playthrough (every screen, two laps): %ld kB%s\n", usage.ru_maxrss,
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
