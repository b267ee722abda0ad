// Headless speed of the whole game: launch, the main screen, the level
// selection, then every activity played to its end by touch and left through
// the settings panel's next button (via the loading screen), as a child would.
// No drawing, no screenshots. Reports simulated seconds per wall-clock second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "components/SettingPanel.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "platform/desktop/event_file.h"
#include "platform/headless/harness.h"
#include "platform/headless/playthroughs.h"
#include "platform/headless/random_play.h"

namespace {

class Playthrough {
 public:
  /// Plays the whole game; false (with why()) when a step did not happen.
  bool run() {
    h.advance(2.5);
    h.tap(275, 311);  // play
    if (!scene("LevelScreen")) return false;
    h.advance(2.5);
    h.tap(512, 435);  // the first card
    if (!scene(headless::kActivityScreens[1])) return false;
    for (int n = 1; n <= 6; ++n) {
      if (const std::string why = headless::playActivity(h); !why.empty()) return fail(why);
      ++finished_;
      h.advance(1);
      if (n < 6 && !next(headless::kActivityScreens[n + 1])) return false;
    }
    return true;
  }

  double simulated() const { return h.now(); }
  int finished() const { return finished_; }
  const std::string& why() const { return why_; }

 private:
  bool fail(const std::string& what) {
    why_ = what + " (at " + std::to_string(h.now()) + " s)";
    return false;
  }
  bool scene(const std::string& name) { return h.waitForScene(name, 8) || fail("no " + name); }
  /// The settings panel's next button, through the loading screen.
  bool next(const std::string& activity) {
    SettingPanel* panel = randomplay::findNode<SettingPanel>(h.topLayer());
    if (!panel || !panel->nextButton) return fail("no next button before " + activity);
    const reef::Vec2 p = headless::canvasCentre(panel->nextButton);
    h.tap(p.x, p.y);
    return scene(activity);
  }

  headless::Harness h;
  int finished_ = 0;
  std::string why_;
};

// Arg 1: with the event log written to a file as the player writes it (a
// line flushed per event).
void BM_WholeGameHeadless(benchmark::State& state) {
  reef::setMessagesMuted(true);
  double simulated = 0, wall = 0;
  int finished = 0;
  const std::string eventsPath = std::filesystem::temp_directory_path() / "game_speed_bench_events.jsonl";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    player::EventFile events;
    if (state.range(0) == 1 && !events.open(eventsPath)) {
      state.SkipWithError("cannot write the event file");
      break;
    }
    Playthrough play;
    const bool ok = play.run();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    simulated += play.simulated();
    finished = play.finished();
    if (!ok) {
      state.SkipWithError(("the playthrough stopped: " + play.why()).c_str());
      break;
    }
  }
  reef::setMessagesMuted(false);
  std::error_code ec;
  std::filesystem::remove(eventsPath, ec);
  if (wall <= 0) return;
  state.counters["activities"] = finished;
  state.counters["sim_s_per_run"] = simulated / static_cast<double>(state.iterations());
  state.counters["x_real_time"] = simulated / wall;
}
BENCHMARK(BM_WholeGameHeadless)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The frames alone, once a screen's pictures are in: a minute of each screen
// left to its idle animations, timers and particles.
void BM_IdleScreenFrames(benchmark::State& state) {
  reef::setMessagesMuted(true);
  headless::Harness h;
  h.advance(3);
  if (state.range(0) == 1) {
    h.tap(275, 311);
    h.waitForScene("LevelScreen", 8);
    h.advance(2.5);
    h.tap(512, 435);
    h.waitForScene("Phase1_SwinmingView", 8);
    h.advance(3);
  }
  const double start = h.now();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) h.advance(60);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (wall > 0) state.counters["x_real_time"] = (h.now() - start) / wall;
  state.SetLabel(h.sceneName());
  reef::setMessagesMuted(false);
}
BENCHMARK(BM_IdleScreenFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
