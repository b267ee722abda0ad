// Drives the headless game the way a small child's hands (or a phone's UI
// exerciser) would: random taps, drags, several fingers at once, back keys,
// pause and resume, host callbacks with garbage text; and navigates between
// screens by their own buttons. After every event it checks that the game
// reported nothing and that every stopped sound had been started; every frame,
// that no transition and no loading screen sticks; and that the running
// scene's node count stays bounded. Used by the random-play and leak
// tests, the tl_randomplay command and the frame-cost benchmark.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/event_log.h"
#include "engine/base/math.h"
#include "platform/headless/harness.h"
#include "platform/headless/node_finder.h"
#include "platform/headless/playthroughs.h"

class SettingPanel;

namespace randomplay {

/// Screen class of activity n (1..6).
inline constexpr const auto& kActivities = headless::kActivityScreens;
using headless::activityNumber;
using headless::countNodes;
using headless::findNode;
using headless::NodeCount;

/// A transition runs, or a scene waits to replace the running one.
bool inTransition(const headless::Harness& h);

/// Navigation through the screens' own buttons and the back key.
class Navigator {
 public:
  explicit Navigator(headless::Harness& h);

  std::string screen() const;

  /// Advances until no transition runs (false after `timeout`).
  bool settle(double timeout = 4);

  /// Taps what `target` yields (looked up afresh each time) every 0.25 s
  /// until `screen` runs with no transition (false after `timeout`).
  bool tapUntil(const std::function<reef::Node*()>& target, const std::string& want, double timeout = 12);

  /// Presses back every 0.25 s until `want` runs (false after `timeout`).
  bool backUntil(const std::string& want, double timeout = 8);

  bool playFromMain();

  /// Opens the middle card's activity from the level selection.
  bool openCard();

  /// The running activity's settings panel.
  SettingPanel* panel() const;

  /// Previous or next through the panel and the loading screen.
  bool neighbour(bool next);

  /// Whatever runs now, reaches the level selection by the back key or the
  /// loading screen's hand-over.
  bool toLevelScreen();

  /// Opens activity n through the level selection's carousel: whichLevel
  /// picks the card it opens on.
  bool openActivity(int n);

 private:
  headless::Harness& h_;
};

/// Opens every activity through the level selection and plays it to its end
/// (after random play: nothing it did may stop a child finishing). One line
/// for each activity that could not be opened or completed.
std::vector<std::string> completeEveryActivity(headless::Harness& h);

/// Figures of a random run.
struct Stats {
  uint64_t events = 0;
  uint64_t taps = 0, drags = 0, multiTouch = 0, backs = 0, pauses = 0, callbacks = 0, waits = 0, jumps = 0;
  size_t peakNodes = 0;      ///< Most nodes in the running scene (all).
  size_t peakKeptNodes = 0;  ///< The same without finished emitters.
  std::string peakScene;
  std::map<std::string, uint64_t> sceneEntries;  ///< How often each screen came up.
  uint64_t soundsStarted = 0, soundsStopped = 0;
  std::string summary() const;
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

  RandomPlayer(headless::Harness& h, Config config);
  ~RandomPlayer();
  RandomPlayer(const RandomPlayer&) = delete;
  RandomPlayer& operator=(const RandomPlayer&) = delete;

  /// Plays until `seconds` of simulated time have passed.
  void run(double seconds);

  /// One random event, then the checks.
  void event();

  /// Reports what went wrong since the last check: engine messages, missing
  /// assets, stops of sounds never started, too many nodes. Every event runs
  /// it; call it after driving the harness some other way.
  void check();

  const Stats& stats() const;
  const std::vector<std::string>& problems() const;
  Navigator& navigator();

 private:
  int pick(int n);
  float uniform(float a, float b);
  reef::Vec2 anywhere();

  void problem(const std::string& what);

  /// A point on a random visible node of the running screen (buttons, tools,
  /// characters), or anywhere.
  reef::Vec2 somewhere();
  static void collect(reef::Node* n, std::vector<reef::Node*>& out);

  static reef::Vec2 view(reef::Vec2 p);

  // Every frame the player runs goes through frame(), so the per-frame
  // checks (transitions, the loading screen, node counts) see each one.
  void frame();
  void advance(double seconds);
  void down(reef::Vec2 p, int id = 0);
  void move(reef::Vec2 p, int id = 0);
  void up(reef::Vec2 p, int id = 0);
  void tap(reef::Vec2 p);
  /// Began at a, `moves` moves spread over `seconds` (several in one frame
  /// when there are more moves than frames), ended at b.
  void drag(reef::Vec2 a, reef::Vec2 b, double seconds, int moves);

  void tapSomething();

  void dragSomething();

  /// Two to five fingers: down and moved in sets and one by one, lifted in
  /// any order, sometimes cancelled, sometimes an id that was never down.
  void severalFingers();

  /// The back key; when the screen listens to it, it must lead one level up.
  void backKey();

  void pauseResume();

  void hostCallback();

  std::string garbageText();

  void waitAWhile();

  /// Keeps every screen in play: after a stay on one screen, moves to a
  /// random one (activities through the loading screen, as previous/next do;
  /// menus through the round fade).
  void maybeJump();

  void liftAllFingers();

  void observe(const reef::Event& e);

  /// After every frame: transitions and the loading screen; the scene's
  /// nodes four times a second (enough to see them pile up).
  void watch();

  void countSceneNodes();

  headless::Harness& h_;
  Navigator nav_;
  Config config_;
  std::mt19937 rng_;
  Stats stats_;
  std::vector<std::string> problems_, pendingProblems_;
  /// The highest sound id started: the engine gives ids 1, 2, 3... one to
  /// every start, so an id was started when it is no higher (a set of them
  /// all grew by every sound of a long run).
  int64_t lastStarted_ = 0;
  int listener_ = 0;
  size_t messagesSeen_ = 0;
  std::string lastScene_;
  double sceneSince_ = 0, transitionSince_ = -1, loadingSince_ = -1;
  const reef::Scene* transitionIn_ = nullptr;  ///< The scene the running transition brings in.
  bool overLimit_ = false;
  uint64_t frames_ = 0;
};

}  // namespace randomplay
