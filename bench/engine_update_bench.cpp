// Time per frame of the engine update (no drawing) for a 500-node scene with
// actions running on every node (move, rotate and scale sequences repeating for
// ever) and a few dozen timers. Target: under 1 % of a 60 Hz frame (167 us).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/reef.h"

using namespace reef;

namespace {
constexpr int kNodes = 500;
constexpr int kTimers = 50;

struct World {
  // Timer callbacks reach this through a captured pointer, so the World must stay in place while
  // they can fire.
  int ticks = 0;
  World() {
    Director& d = Director::instance();
    d.reset();
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    scene->addChild(layer);
    // The fixed seed is there to repeat the same positions from run to run.
    Random::instance().seed(1);
    for (int i = 0; i < kNodes; ++i) {
      Node* n = Node::create();
      n->setContentSize(Size(40, 40));
      n->setPosition(Random::instance().range(0, 1024), Random::instance().range(0, 768));
      layer->addChild(n, i % 7);
      // Five step lengths, 0.5 to 0.9 s, keep the nodes from changing steps in unison. The
      // opposite moves of 30 cancel, so nodes do not drift in long runs.
      const float t = 0.5f + static_cast<float>(i % 5) * 0.1f;
      n->runAction(RepeatForever::create(Sequence::create(
          {MoveBy::create(t, Vec2(30, 0)), RotateTo::create(t, (i % 2) ? -6.0f : 6.0f), MoveBy::create(t, Vec2(-30, 0)),
           RotateTo::create(t, 0), DelayTime::create(0.1f)})));
      n->runAction(RepeatForever::create(Sequence::create(
          {EaseSineInOut(ScaleTo::create(t, 1.1f)), ScaleTo::create(t, 1.0f), CallFunc::create([] {})})));
      // The first 50 nodes get a timer each, with intervals from 0.05 to 0.5 s, or about 3 to 30
      // frames.
      if (i < kTimers)
        n->schedule([this](float) { ++ticks; }, TimerKey{n, "tick"}, 0.05f * static_cast<float>(1 + i % 10),
                    kRepeatForever, 0.0f);
    }
    d.runWithScene(scene);
    // One step before the measured loop keeps first-frame work out of the figures.
    d.mainLoop(1.0f / 60);
  }
  ~World() { Director::instance().reset(); }
};
}  // namespace

static void BM_EngineUpdate500Nodes(benchmark::State& state) {
  setMessagesMuted(true);
  EventLog::instance().setCapacity(1000);
  World world;
  Director& d = Director::instance();
  for (auto _ : state) {
    d.mainLoop(1.0f / 60);
  }
  // Rate plus invert yields elapsed time divided by iterations, in seconds: 1000 updates in 0.1 s
  // give 0.0001, or 100 us.
  state.counters["frame_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The same inversion with the frame length folded in: 100 us against 16.7 ms gives about 0.6
  // percent.
  state.counters["budget_pct"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 16.7e-3 / 100,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["actions"] = static_cast<double>(d.getScheduler().actionCount());
  state.counters["timers"] = static_cast<double>(d.getScheduler().timerCount());
  benchmark::DoNotOptimize(world.ticks);
}
BENCHMARK(BM_EngineUpdate500Nodes)->Unit(benchmark::kMicrosecond);

// Creating and tearing down a 500-node scene (scene switches), per node.
static void BM_BuildAndReleaseScene(benchmark::State& state) {
  Director& d = Director::instance();
  d.reset();
  for (auto _ : state) {
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    scene->addChild(layer);
    for (int i = 0; i < kNodes; ++i) {
      Node* n = Node::create();
      layer->addChild(n);
      n->runAction(RepeatForever::create(Sequence::create({MoveBy::create(1, Vec2(1, 0)), DelayTime::create(1)})));
    }
    // From the second iteration on, this replaces the scene built by the previous one, so building
    // and switching are timed together.
    d.replaceScene(scene);
    d.mainLoop(1.0f / 60);
  }
  d.reset();
  // Counts nodes as items: 10 iterations make 5000.
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_BuildAndReleaseScene)->Unit(benchmark::kMicrosecond);

// Written out instead of using BENCHMARK_MAIN so that the legend follows the results.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("frame_us is the time of one update; budget_pct its share of a 16.7 ms frame (goal: under 1).\n");
  return 0;
}
