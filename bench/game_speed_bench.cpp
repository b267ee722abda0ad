// Headless speed of the whole game: launch, the main screen, the level
// selection, then every activity played to its end by touch and left through
// the settings panel's next button (via the loading screen), as a child would.
// No drawing, no screenshots. Reports simulated seconds per wall-clock second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "activities/castle/phase4_CasttleView.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/SettingPanel.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"

namespace {

using reef::Vec2;

// The centre of a node's box on the canvas.
Vec2 centreOf(const reef::Node* n) {
  const reef::Rect r = n->getBoundingBox();
  const Vec2 local(r.midX(), r.midY());
  return n->getParent() ? n->getParent()->convertToWorldSpace(local) : local;
}

SettingPanel* findPanel(reef::Node* node) {
  if (!node) return nullptr;
  if (auto* panel = dynamic_cast<SettingPanel*>(node)) return panel;
  for (reef::Node* child : node->getChildren())
    if (SettingPanel* panel = findPanel(child)) return panel;
  return nullptr;
}

class Playthrough {
 public:
  /// Plays the whole game; false (with why()) when a step did not happen.
  bool run() {
    h.advance(2.5);
    h.tap(275, 311);  // play
    if (!scene("LevelScreen")) return false;
    h.advance(2.5);
    h.tap(512, 435);  // the first card
    if (!scene("Phase1_SwinmingView") || !bath() || !next("phase2_CoconutView") || !coconut() ||
        !next("Phase3_BabyBath") || !babyBath() || !next("phase4_CasttleView") || !castle() ||
        !next("phase5_DolfinWash") || !dolphinWash() || !next("phase6_DolfinPlayView") || !dolphinPlay())
      return false;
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
  bool waitFor(const std::function<bool()>& ready, double timeout) {
    for (int f = 0; f < timeout * 60; ++f) {
      if (ready()) return true;
      h.step();
    }
    return ready();
  }
  bool played(const std::string& sound, double since) const {
    const auto s = h.soundsPlayed(since);
    return std::find(s.begin(), s.end(), sound) != s.end();
  }
  /// Advances until `sound` has played since `since`: the activity's end.
  bool ends(const std::string& sound, double since, double timeout) {
    if (!waitFor([&] { return played(sound, since); }, timeout)) return fail("no \"" + sound + "\"");
    ++finished_;
    h.advance(1);
    return true;
  }
  void tapNode(const reef::Node* n) {
    const Vec2 p = centreOf(n);
    h.tap(p.x, p.y);
  }
  /// The settings panel's next button, through the loading screen.
  bool next(const std::string& activity) {
    SettingPanel* panel = findPanel(h.topLayer());
    if (!panel || !panel->nextButton) return fail("no next button before " + activity);
    tapNode(panel->nextButton);
    return scene(activity);
  }
  void rub(Vec2 a, Vec2 b, int moves) {
    for (int i = 0; i < moves; ++i) {
      const Vec2 p = a + (b - a) * (static_cast<float>(i % 10) / 10.0f);
      h.move(p.x, p.y);
    }
  }

  bool bath() {
    const double start = h.now();
    h.tap(567, 412);  // the tap knob
    h.advance(5.2);
    h.down(190, 249);  // a colour spray over the tub
    h.advance(1.6);
    h.move(673, 322);
    h.up(673, 322);
    h.advance(2.7);
    h.tap(193, 120);  // a decoration
    h.advance(2.2);
    h.down(191, 488);  // shampoo over the hair
    rub({760, 420}, {840, 480}, 260);
    h.up(800, 450);
    h.advance(1.2);
    h.tap(684, 692);  // the shower
    h.advance(5.2);
    h.down(186, 362);  // soap over body and fin
    rub({440, 150}, {520, 190}, 260);
    h.up(480, 170);
    h.advance(1.2);
    h.tap(684, 692);  // the shower again
    h.advance(5.2);
    h.down(956, 133);  // the towel
    rub({440, 150}, {520, 190}, 260);
    rub({760, 270}, {880, 320}, 260);
    h.up(800, 300);
    return ends("HAD FUN IN THE BATH .mp3", start, 6);
  }

  bool coconut() {
    const double start = h.now();
    const Vec2 coconutAt{145, 262}, mouth{357, 407};
    const Vec2 friends[] = {{822, 150}, {568, 480}, {814, 540}};  // in the order she wishes for them
    h.advance(1.3);
    for (int i = 0; i < 3; ++i) {
      h.drag(coconutAt, mouth, 0.4, 10);
      h.advance(9.3);
      h.tap(friends[i].x, friends[i].y);
      h.advance(i < 2 ? 12.3 : 1);
    }
    return ends("Ending sparkle.mp3", start, 20);
  }

  bool babyBath() {
    const double start = h.now();
    struct Tool {
      Vec2 button, drop;
      double waitBefore;
    };
    const Tool tools[] = {{{53, 385}, {440, 250}, 0.7},  {{970, 381}, {440, 250}, 4.3},
                          {{214, 220}, {440, 250}, 4.3}, {{335, 175}, {440, 250}, 5.3},
                          {{996, 235}, {430, 230}, 4.8}, {{335, 175}, {440, 250}, 4.8},
                          {{227, 50}, {430, 230}, 4.8}};
    for (const Tool& t : tools) {
      h.advance(t.waitBefore);
      h.drag(t.button, t.drop, 0.3, 8);
    }
    return ends("HOPE YOU HAD GREAT TIME .mp3", start, 10);
  }

  bool castle() {
    const double start = h.now();
    auto* v = h.layer<phase4_CasttleView>();
    if (!v || !v->handSprite) return fail("no castle");
    // Three sand heaps, then the seven decorations, each when the hand shows.
    for (int item : {10, 8, 9, 7, 6, 3, 4, 5, 2, 1}) {
      if (!waitFor([&] { return v->handSprite->getOpacity() > 230; }, 10))
        return fail("no hand in the castle");
      tapNode(v->itemSprites[item]);
    }
    return ends("Ending sparkle.mp3", start, 10);
  }

  bool dolphinWash() {
    const double start = h.now();
    auto* wash = h.layer<phase5_DolfinWash>();
    if (!wash) return fail("no dolphin wash");
    const std::pair<int, int> steps[] = {{1, 2}, {2, 1},  {3, 4}, {4, 12},
                                         {5, 7}, {4, 12}, {6, 10}};  // asked, item
    for (const auto& [asked, item] : steps) {
      const bool ready = waitFor(
          [&] {
            const int n = wash->popupNo;
            return wash->toolStep == asked && wash->isTouchEnabled() && n >= 1 && n <= 6 &&
                   wash->popupSprites[n]->getScale() > 0.99f;
          },
          12);
      if (!ready || !Hintphase5.get()) return fail("the wash never asked for tool " + std::to_string(asked));
      // Picked, the tool shows its ring where it must go.
      const Vec2 from = wash->toolItems[item]->getPosition();
      h.down(from.x, from.y);
      const Vec2 to = Hintphase5->hintRing->getPosition() - Vec2(0, 50);
      for (int k = 1; k <= 8 && wash->dragTool != -1; ++k) {
        const Vec2 p = from + (to - from) * (k / 8.0f);
        h.move(p.x, p.y);
      }
      h.up(to.x, to.y);
      if (wash->restHand->isVisible())
        return fail("wash tool " + std::to_string(asked) + " did not reach the ring");
      if (!waitFor([&] { return wash->restHand->isVisible(); }, 12))
        return fail("a wash tool never finished");
    }
    return ends("HOPE YOU HAD GREAT TIME BATHING .mp3", start, 10);
  }

  bool dolphinPlay() {
    const double start = h.now();
    auto* v = h.layer<phase6_DolfinPlayView>();
    if (!v) return fail("no dolphin play");
    auto pickable = [&] { return waitFor([&] { return v->isBubbleOpen() && v->isHandUp(); }, 20); };
    // Carried things show 50 (the ball 60) above the finger.
    auto carry = [&](reef::Node* thing, Vec2 target, float lift, int stageAfter) {
      if (!pickable()) return false;
      const Vec2 from = centreOf(thing), to = target - Vec2(0, lift);
      h.down(from.x, from.y);
      for (int i = 1; i <= 20; ++i) {
        const Vec2 p = from + (to - from) * (static_cast<float>(i) / 20);
        h.move(p.x, p.y);
      }
      h.up(to.x, to.y);
      return v->playStage == stageAfter;
    };
    const Vec2 hand(319.5f, 377.5f), ball(604, 382);
    if (!carry(v->plantItem, hand, 50, 2)) return fail("the dolphin was not fed");
    if (!carry(v->ringItem, hand, 50, 3)) return fail("no ring jump");
    if (!carry(v->ballItem, ball, 60, 4)) return fail("no ball play");
    if (!pickable()) return fail("no ride offered");
    // The ride: a tap where the mermaid's head and body overlap.
    const reef::Rect head = v->mermaidFace->getBoundingBox(), body = v->bodySprite->getBoundingBox();
    const Vec2 both((std::max(head.minX(), body.minX()) + std::min(head.maxX(), body.maxX())) / 2,
                    (std::max(head.minY(), body.minY()) + std::min(head.maxY(), body.maxY())) / 2);
    h.tap(both.x, both.y);
    return ends("HAD WONDERFUL TIME WITH YOU .mp3", start, 20);
  }

  headless::Harness h;
  int finished_ = 0;
  std::string why_;
};

void BM_WholeGameHeadless(benchmark::State& state) {
  reef::setMessagesMuted(true);
  double simulated = 0, wall = 0;
  int finished = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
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
  if (wall <= 0) return;
  state.counters["activities"] = finished;
  state.counters["sim_s_per_run"] = simulated / static_cast<double>(state.iterations());
  state.counters["x_real_time"] = simulated / wall;
}
BENCHMARK(BM_WholeGameHeadless)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
