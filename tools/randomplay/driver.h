// Drives the headless game the way a small child's hands (or a phone's UI
// exerciser) would: random taps, drags, several fingers at once, back keys,
// pause and resume, host callbacks with garbage text; and navigates between
// screens by their own buttons. After every event it checks that the game
// reported nothing and that every stopped sound had been started; every frame,
// that no transition and no loading screen sticks; and that the running
// scene's node count stays bounded. Used by the random-play and leak
// tests, the tl_randomplay command and the frame-cost benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/transition_round_fade.h"
#include "components/SettingPanel.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "engine/runtime/transition.h"
#include "engine/scene/layer.h"
#include "engine/scene/particle_system.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "menus/MainScreen.h"
#include "platform/headless/harness.h"
#include "platform/headless/playthroughs.h"

namespace randomplay {

/// Screen class of activity n (1..6).
inline constexpr const auto& kActivities = headless::kActivityScreens;
using headless::activityNumber;

inline bool inTransition(const headless::Harness& h) {
  return dynamic_cast<reef::TransitionScene*>(h.runningScene()) != nullptr ||
         reef::Director::instance().getNextScene() != nullptr;
}

/// Nodes under a root; particle systems that have stopped and hold no
/// particle are counted apart (the game keeps finished emitters by design).
struct NodeCount {
  size_t all = 0;
  size_t finishedEmitters = 0;
  size_t kept() const { return all - finishedEmitters; }
};

inline void countInto(const reef::Node* n, NodeCount& c) {
  ++c.all;
  if (auto* p = dynamic_cast<const reef::ParticleSystem*>(n))
    if (!p->isActive() && p->getParticleCount() == 0) ++c.finishedEmitters;
  for (const reef::Node* child : n->getChildren()) countInto(child, c);
}

inline NodeCount countNodes(const reef::Node* root) {
  NodeCount c;
  if (root) countInto(root, c);
  return c;
}

/// First node of type T under root (depth first), or null.
template <class T>
T* findNode(reef::Node* root) {
  if (!root) return nullptr;
  if (auto* t = dynamic_cast<T*>(root)) return t;
  for (reef::Node* child : root->getChildren())
    if (T* t = findNode<T>(child)) return t;
  return nullptr;
}

/// Navigation through the screens' own buttons and the back key.
class Navigator {
 public:
  explicit Navigator(headless::Harness& h) : h_(h) {}

  std::string screen() const { return h_.sceneName(); }

  /// Advances until no transition runs (false after `timeout`).
  bool settle(double timeout = 4) {
    for (int f = 0; f < timeout * 60; ++f) {
      if (!inTransition(h_)) return true;
      h_.step();
    }
    return !inTransition(h_);
  }

  /// Taps what `target` yields (looked up afresh each time) every 0.25 s
  /// until `screen` runs with no transition (false after `timeout`).
  bool tapUntil(const std::function<reef::Node*()>& target, const std::string& want, double timeout = 12) {
    const double end = h_.now() + timeout;
    while (h_.now() < end) {
      if (!inTransition(h_) && screen() == want) return true;
      if (!inTransition(h_)) {
        if (reef::Node* n = target(); n && n->isVisibleInTree()) {
          const reef::Vec2 p = headless::canvasCentre(n);
          h_.tap(p.x, p.y);
        }
      }
      h_.advance(0.25);
    }
    return !inTransition(h_) && screen() == want;
  }

  /// Presses back every 0.25 s until `want` runs (false after `timeout`).
  bool backUntil(const std::string& want, double timeout = 8) {
    const double end = h_.now() + timeout;
    while (h_.now() < end) {
      if (!inTransition(h_) && screen() == want) return true;
      if (!inTransition(h_)) h_.back();
      h_.advance(0.25);
    }
    return !inTransition(h_) && screen() == want;
  }

  bool playFromMain() {
    return tapUntil(
        [this] {
          auto* m = h_.layer<MainScreen>();
          return m ? static_cast<reef::Node*>(m->playButton) : nullptr;
        },
        "LevelScreen");
  }

  /// Opens the middle card's activity from the level selection.
  bool openCard() {
    const std::string want = kActivities[std::clamp(whichLevel, 1, 6)];
    return tapUntil(
        [this]() -> reef::Node* {
          auto* l = h_.layer<LevelScreen>();
          if (!l) return nullptr;
          const int card = std::clamp(l->currentCard, 1, 6);
          return l->levelCards[card];
        },
        want, 16);
  }

  /// The running activity's settings panel.
  SettingPanel* panel() const { return findNode<SettingPanel>(h_.topLayer()); }

  /// Previous or next through the panel and the loading screen.
  bool neighbour(bool next) {
    const int from = activityNumber(screen());
    if (from == 0 || (next && from == 6) || (!next && from == 1)) return false;
    const std::string want = kActivities[next ? from + 1 : from - 1];
    if (!tapUntil(
            [this, next]() -> reef::Node* {
              SettingPanel* p = panel();
              if (!p) return nullptr;
              return next ? p->nextButton : p->previousButton;
            },
            "LoadingScreen", 12) &&
        screen() != want)
      return false;
    return h_.waitForScene(want, 12);
  }

  /// Whatever runs now, reaches the level selection by the back key or the
  /// loading screen's hand-over.
  bool toLevelScreen() {
    if (!settle()) return false;
    if (screen() == "LevelScreen") return true;
    if (screen() == "LoadingScreen" && !h_.waitForScene(kActivities[std::clamp(whichLevel, 1, 6)], 12))
      return false;
    if (screen() == "MainScreen") return playFromMain();
    return backUntil("LevelScreen");
  }

  /// Opens activity n through the level selection's carousel: whichLevel
  /// picks the card it opens on.
  bool openActivity(int n) {
    if (!toLevelScreen()) return false;
    if (whichLevel == n) return openCard();
    // Leave and come back so the carousel reopens on card n.
    whichLevel = n;
    reef::Director::instance().replaceScene(LevelScreen::scene());
    h_.step();
    return h_.waitForScene("LevelScreen") && openCard();
  }

 private:
  headless::Harness& h_;
};

/// Opens every activity through the level selection and plays it to its end
/// (after random play: nothing it did may stop a child finishing). One line
/// for each activity that could not be opened or completed.
inline std::vector<std::string> completeEveryActivity(headless::Harness& h) {
  Navigator nav(h);
  std::vector<std::string> problems;
  for (int n = 1; n <= 6; ++n) {
    if (!nav.openActivity(n)) {
      problems.push_back(std::string(kActivities[n]) + " did not open (now on " + nav.screen() + ")");
      continue;
    }
    if (const std::string why = headless::playActivity(h); !why.empty())
      problems.push_back(std::string(kActivities[n]) + " could not be completed: " + why);
  }
  return problems;
}

/// Figures of a random run.
struct Stats {
  uint64_t events = 0;
  uint64_t taps = 0, drags = 0, multiTouch = 0, backs = 0, pauses = 0, callbacks = 0, waits = 0, jumps = 0;
  size_t peakNodes = 0;      ///< Most nodes in the running scene (all).
  size_t peakKeptNodes = 0;  ///< The same without finished emitters.
  std::string peakScene;
  std::map<std::string, uint64_t> sceneEntries;  ///< How often each screen came up.
  uint64_t soundsStarted = 0, soundsStopped = 0;
  std::string summary() const {
    std::ostringstream s;
    s << "events " << events << " (taps " << taps << ", drags " << drags << ", multi-touch " << multiTouch
      << ", back " << backs << ", pause/resume " << pauses << ", host callbacks " << callbacks << ", waits "
      << waits << ", screen jumps " << jumps << "); peak nodes " << peakNodes << " (" << peakKeptNodes
      << " without finished emitters) in " << peakScene << "; sounds started " << soundsStarted
      << ", stopped " << soundsStopped << "; screens:";
    for (const auto& [name, n] : sceneEntries) s << " " << name << "=" << n;
    return s.str();
  }
};

/// Random play over a harness. `problems()` lists everything that went wrong.
class RandomPlayer {
 public:
  struct Config {
    uint64_t seed = 1;
    /// A bound on the running scene's nodes, finished emitters left out.
    size_t nodeLimit = 3000;
    /// Simulated seconds on one screen before the driver moves elsewhere.
    double screenStay = 90;
  };

  RandomPlayer(headless::Harness& h, Config config) : h_(h), nav_(h), config_(config), rng_(config.seed) {
    // A long run keeps few events in memory; the listener sees them all.
    // Sounds started before the player took over may be stopped during its run.
    for (const reef::Event& e : reef::EventLog::instance().events())
      if (e.event == "sound") started_.insert(static_cast<int64_t>(e.num("id")));
    reef::EventLog::instance().setCapacity(20000);
    listener_ = reef::EventLog::instance().addListener([this](const reef::Event& e) { observe(e); });
    messagesSeen_ = reef::loggedMessages().size();
  }
  ~RandomPlayer() { reef::EventLog::instance().removeListener(listener_); }
  RandomPlayer(const RandomPlayer&) = delete;
  RandomPlayer& operator=(const RandomPlayer&) = delete;

  /// Plays until `seconds` of simulated time have passed.
  void run(double seconds) {
    const double end = h_.now() + seconds;
    while (h_.now() < end && problems_.size() < 20) event();
    liftAllFingers();
  }

  /// One random event, then the checks.
  void event() {
    ++stats_.events;
    const int roll = pick(100);
    if (roll < 30)
      tapSomething();
    else if (roll < 44)
      dragSomething();
    else if (roll < 54)
      severalFingers();
    else if (roll < 59)
      backKey();
    else if (roll < 62)
      pauseResume();
    else if (roll < 66)
      hostCallback();
    else
      waitAWhile();
    maybeJump();
    check();
  }

  /// Reports what went wrong since the last check: engine messages, missing
  /// assets, stops of sounds never started, too many nodes. Every event runs
  /// it; call it after driving the harness some other way.
  void check() {
    for (const std::string& p : pendingProblems_) problem(p);
    pendingProblems_.clear();
    const auto& messages = reef::loggedMessages();
    for (size_t i = messagesSeen_; i < messages.size(); ++i) problem("reported: " + messages[i]);
    messagesSeen_ = messages.size();
    if (h_.runningScene()) countSceneNodes();
  }

  const Stats& stats() const { return stats_; }
  const std::vector<std::string>& problems() const { return problems_; }
  Navigator& navigator() { return nav_; }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }
  reef::Vec2 anywhere() { return reef::Vec2(uniform(-20, 1044), uniform(-20, 788)); }

  void problem(const std::string& what) {
    std::ostringstream s;
    s << "t=" << h_.now() << " " << h_.sceneName() << ": " << what;
    problems_.push_back(s.str());
  }

  /// A point on a random visible node of the running screen (buttons, tools,
  /// characters), or anywhere.
  reef::Vec2 somewhere() {
    if (pick(4) == 0) return anywhere();
    std::vector<reef::Node*> nodes;
    collect(h_.topLayer(), nodes);
    if (nodes.empty()) return anywhere();
    reef::Vec2 p = headless::canvasCentre(nodes[pick(static_cast<int>(nodes.size()))]);
    p.x += uniform(-15, 15);
    p.y += uniform(-15, 15);
    return p;
  }
  static void collect(reef::Node* n, std::vector<reef::Node*>& out) {
    if (!n || !n->isVisible()) return;
    for (reef::Node* c : n->getChildren()) {
      if (!c->isVisible()) continue;
      out.push_back(c);
      collect(c, out);
    }
  }

  static reef::Vec2 view(reef::Vec2 p) { return reef::Director::instance().convertToUI(p); }

  // Every frame the player runs goes through frame(), so the per-frame
  // checks (transitions, the loading screen, node counts) see each one.
  void frame() {
    h_.step();
    watch();
  }
  void advance(double seconds) {
    const long frames = std::lround(seconds * 60.0);
    for (long i = 0; i < frames; ++i) frame();
  }
  void down(reef::Vec2 p, int id = 0) {
    reef::Director::instance().touchesBegan({{id, view(p)}});
    frame();
  }
  void move(reef::Vec2 p, int id = 0) {
    reef::Director::instance().touchesMoved({{id, view(p)}});
    frame();
  }
  void up(reef::Vec2 p, int id = 0) {
    reef::Director::instance().touchesEnded({{id, view(p)}});
    frame();
  }
  void tap(reef::Vec2 p) {
    down(p);
    up(p);
  }
  /// Began at a, `moves` moves spread over `seconds` (several in one frame
  /// when there are more moves than frames), ended at b.
  void drag(reef::Vec2 a, reef::Vec2 b, double seconds, int moves) {
    reef::Director& d = reef::Director::instance();
    d.touchesBegan({{0, view(a)}});
    frame();
    const long total = std::max(0L, std::lround(seconds * 60.0));
    long done = 0;
    for (int i = 1; i <= moves; ++i) {
      const reef::Vec2 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(moves));
      d.touchesMoved({{0, view(p)}});
      const long due = total * i / moves;
      for (; done < due; ++done) frame();
    }
    d.touchesEnded({{0, view(b)}});
    frame();
  }

  void tapSomething() {
    ++stats_.taps;
    const reef::Vec2 p = somewhere();
    if (pick(5) == 0) {
      // A slow press.
      down(p);
      advance(uniform(0.05f, 1.5f));
      up(p);
    } else {
      tap(p);
    }
  }

  void dragSomething() {
    ++stats_.drags;
    const reef::Vec2 a = somewhere();
    const reef::Vec2 b = pick(2) ? somewhere() : anywhere();
    drag(a, b, uniform(0.05f, 3.0f), 1 + pick(60));
    // Sometimes rub back and forth where the finger stopped (soap, towels).
    if (pick(3) == 0) drag(b, a, uniform(0.2f, 2.0f), 10 + pick(200));
  }

  /// Two to five fingers: down and moved in sets and one by one, lifted in
  /// any order, sometimes cancelled, sometimes an id that was never down.
  void severalFingers() {
    ++stats_.multiTouch;
    reef::Director& d = reef::Director::instance();
    const int n = 2 + pick(4);
    std::vector<std::pair<int, reef::Vec2>> fingers;
    for (int i = 0; i < n; ++i) fingers.push_back({i + pick(3) * 10, somewhere()});
    auto asView = [](std::vector<std::pair<int, reef::Vec2>> set) {
      for (auto& f : set) f.second = view(f.second);
      return set;
    };
    if (pick(2)) {
      d.touchesBegan(asView(fingers));
      frame();
    } else {
      for (const auto& f : fingers) down(f.second, f.first);
    }
    const int moves = pick(40);
    for (int m = 0; m < moves; ++m) {
      for (auto& f : fingers) f.second = f.second + reef::Vec2(uniform(-25, 25), uniform(-25, 25));
      if (pick(2)) {
        d.touchesMoved(asView(fingers));
        frame();
      } else {
        const auto& f = fingers[pick(n)];
        move(f.second, f.first);
      }
    }
    std::shuffle(fingers.begin(), fingers.end(), rng_);
    if (pick(6) == 0) {
      d.touchesCancelled(asView(fingers));
      frame();
    } else if (pick(2)) {
      d.touchesEnded(asView(fingers));
      frame();
    } else {
      for (const auto& f : fingers) up(f.second, f.first);
    }
    if (pick(8) == 0) up(reef::Vec2(500, 400), 99);  // a finger that was never down
  }

  /// The back key; when the screen listens to it, it must lead one level up.
  void backKey() {
    ++stats_.backs;
    const std::string from = h_.sceneName();
    auto* layer = dynamic_cast<reef::Layer*>(h_.topLayer());
    const bool listening = layer && layer->isKeypadEnabled() && !inTransition(h_);
    reef::Director::instance().keyBack();
    frame();
    if (!listening) return;
    if (activityNumber(from) != 0 || from == "LevelScreen") {
      const std::string want = from == "LevelScreen" ? "MainScreen" : "LevelScreen";
      // Let the round fade run with nothing else pressed.
      for (int f = 0; f < 3 * 60 && (inTransition(h_) || h_.sceneName() != want); ++f) frame();
      if (inTransition(h_) || h_.sceneName() != want)
        problem("back key from " + from + " did not lead to " + want);
    }
  }

  void pauseResume() {
    ++stats_.pauses;
    h_.pause();
    advance(uniform(0, 2));
    if (pick(3) == 0) tap(somewhere());  // a touch while in the background
    h_.resume();
    frame();
  }

  void hostCallback() {
    ++stats_.callbacks;
    switch (pick(6)) {
      case 0:
        h_.hostCallback("saveShareCallback");
        break;
      case 1:
        h_.hostCallback("isAdColonyAdAvailable");
        break;
      case 2:
        h_.hostCallback("AdColonyVideoShown");
        break;
      case 3:
        h_.hostCallback("ScaleMyView", nullptr);
        break;
      default: {
        const std::string text = garbageText();
        h_.hostCallback("ScaleMyView", text.c_str());
      }
    }
    watch();  // the callback ran in one frame
  }

  std::string garbageText() {
    static const char* const kTexts[] = {"90",
                                         "-90",
                                         "100",
                                         "0",
                                         "-1",
                                         "",
                                         "abc",
                                         " 50",
                                         "+75x",
                                         "--3",
                                         "99999999999999999999",
                                         "-2147483648",
                                         "2147483647",
                                         "1e9",
                                         "0x10",
                                         "\t-40",
                                         "nan",
                                         "-0"};
    if (pick(3)) return kTexts[pick(static_cast<int>(std::size(kTexts)))];
    std::string s;
    const int len = pick(24);
    for (int i = 0; i < len; ++i) s += static_cast<char>(1 + pick(255));  // no zero byte
    return s;
  }

  void waitAWhile() {
    ++stats_.waits;
    advance(pick(4) == 0 ? uniform(2, 12) : uniform(0.02f, 1.5f));
  }

  /// Keeps every screen in play: after a stay on one screen, moves to a
  /// random one (activities through the loading screen, as previous/next do;
  /// menus through the round fade).
  void maybeJump() {
    const std::string now = h_.sceneName();
    if (now != lastScene_) {
      lastScene_ = now;
      sceneSince_ = h_.now();
      return;
    }
    if (h_.now() - sceneSince_ < config_.screenStay || inTransition(h_)) return;
    ++stats_.jumps;
    reef::Director& d = reef::Director::instance();
    const int where = pick(8);
    if (where < 6) {
      whichLevel = where + 1;
      d.replaceScene(LoadingScreen::scene());
    } else if (where == 6) {
      replaceWithRoundFade(LevelScreen::scene());
    } else {
      replaceWithRoundFade(MainScreen::scene());
    }
    frame();
    sceneSince_ = h_.now();
  }

  void liftAllFingers() {
    std::vector<std::pair<int, reef::Vec2>> all;
    for (int id = 0; id < 40; ++id) all.push_back({id, view(reef::Vec2(1, 1))});
    reef::Director::instance().touchesCancelled(all);
    frame();
  }

  void observe(const reef::Event& e) {
    if (e.event == "sound") {
      started_.insert(static_cast<int64_t>(e.num("id")));
      ++stats_.soundsStarted;
    } else if (e.event == "sound_stop") {
      ++stats_.soundsStopped;
      // Id 0 is the "no sound yet" handle scenes start with; the engine ignores it.
      const auto id = static_cast<int64_t>(e.num("id"));
      if (id != 0 && !started_.count(id))
        pendingProblems_.push_back("stopped sound id " + std::to_string(id) + " was never started");
    } else if (e.event == "asset_missing") {
      pendingProblems_.push_back("missing asset \"" + e.str("name") + "\"");
    } else if (e.event == "scene") {
      ++stats_.sceneEntries[e.str("name")];
    }
  }

  /// After every frame: transitions and the loading screen; the scene's
  /// nodes four times a second (enough to see them pile up).
  void watch() {
    if (!h_.runningScene()) {
      problem("no running scene");
      return;
    }
    if (++frames_ % 15 == 0) countSceneNodes();
    const double now = h_.now();
    if (inTransition(h_)) {
      if (transitionSince_ < 0) transitionSince_ = now;
      if (now - transitionSince_ > 4) {
        problem("a scene transition runs for more than 4 s");
        transitionSince_ = now;
      }
    } else {
      transitionSince_ = -1;
    }
    if (h_.sceneName() == "LoadingScreen" && !inTransition(h_)) {
      if (loadingSince_ < 0) loadingSince_ = now;
      if (now - loadingSince_ > 15) {
        problem("the loading screen did not hand over within 15 s");
        loadingSince_ = now;
      }
    } else {
      loadingSince_ = -1;
    }
  }

  void countSceneNodes() {
    const NodeCount c = countNodes(h_.runningScene());
    if (c.all > stats_.peakNodes) {
      stats_.peakNodes = c.all;
      stats_.peakScene = h_.sceneName();
    }
    stats_.peakKeptNodes = std::max(stats_.peakKeptNodes, c.kept());
    if (c.kept() > config_.nodeLimit && !overLimit_) {
      problem("the scene holds " + std::to_string(c.kept()) + " nodes (limit " +
              std::to_string(config_.nodeLimit) + ")");
      overLimit_ = true;
    } else if (c.kept() <= config_.nodeLimit) {
      overLimit_ = false;
    }
  }

  headless::Harness& h_;
  Navigator nav_;
  Config config_;
  std::mt19937 rng_;
  Stats stats_;
  std::vector<std::string> problems_, pendingProblems_;
  std::set<int64_t> started_;
  int listener_ = 0;
  size_t messagesSeen_ = 0;
  std::string lastScene_;
  double sceneSince_ = 0, transitionSince_ = -1, loadingSince_ = -1;
  bool overLimit_ = false;
  uint64_t frames_ = 0;
};

}  // namespace randomplay
