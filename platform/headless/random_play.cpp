/*
 * Steers the app to chosen screens and feeds it random input, collecting what goes wrong as lines
 * of text. Navigator repeats a tap or back press until the wanted screen shows, and
 * completeEveryActivity uses it to play all six activities. RandomPlayer draws one input per event
 * from a seeded generator; its frames run through frame(), which steps the harness and then lets
 * watch() look for stuck screens and too many nodes. The log listener only queues its findings,
 * and check() reports them once the event is over.
 */
#include "platform/headless/random_play.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/globals.h"
#include "app/transition_round_fade.h"
#include "components/SettingPanel.h"
#include "engine/runtime/director.h"
#include "engine/runtime/transition.h"
#include "engine/scene/layer.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "menus/MainScreen.h"

namespace randomplay {

// True while a transition scene runs, and also when a scene is queued but has not yet taken over.
bool inTransition(const headless::Harness& h) {
  return dynamic_cast<reef::TransitionScene*>(h.runningScene()) != nullptr ||
         reef::Director::instance().getNextScene() != nullptr;
}

Navigator::Navigator(headless::Harness& h) : h_(h) {}

std::string Navigator::screen() const { return h_.sceneName(); }

// The timeout is simulated time at 60 frames a second, so 2 s allows 120 steps; the state is
// tested once more after the last one.
bool Navigator::settle(double timeout) {
  for (int f = 0; f < timeout * 60; ++f) {
    if (!inTransition(h_)) return true;
    h_.step();
  }
  return !inTransition(h_);
}

// The target is looked up afresh on each round because the screen, and with it the node, may have
// changed; a null or hidden node just lets a quarter second pass before the next try.
bool Navigator::tapUntil(const std::function<reef::Node*()>& target, const std::string& want,
                         double timeout) {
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

// Back is pressed only between transitions, so a press that started a fade is not followed by
// another while that fade runs.
bool Navigator::backUntil(const std::string& want, double timeout) {
  const double end = h_.now() + timeout;
  while (h_.now() < end) {
    if (!inTransition(h_) && screen() == want) return true;
    if (!inTransition(h_)) h_.back();
    h_.advance(0.25);
  }
  return !inTransition(h_) && screen() == want;
}

bool Navigator::playFromMain() {
  return tapUntil(
      [this] {
        auto* m = h_.layer<MainScreen>();
        return m ? static_cast<reef::Node*>(m->playButton) : nullptr;
      },
      "LevelScreen");
}

// The wanted screen comes from whichLevel but the tapped card is the one the carousel shows, so
// this succeeds only when the two agree. Clamping keeps both indexes within 1..6.
bool Navigator::openCard() {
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

SettingPanel* Navigator::panel() const { return findNode<SettingPanel>(h_.topLayer()); }

// Refuses when no activity is running, and at both ends: there is no next after 6 and no previous
// before 1. From 3, next wants 4.
bool Navigator::neighbour(bool next) {
  const int from = activityNumber(screen());
  if (from == 0 || (next && from == 6) || (!next && from == 1)) return false;
  const std::string want = kActivities[next ? from + 1 : from - 1];
  // tapUntil looks at the screen only between waits and may miss a short loading screen, so
  // already being on the wanted activity counts too.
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

// Waits out a running transition first, so that the choice below rests on a settled screen. The
// main screen goes forward by its play button; other screens go back by key.
bool Navigator::toLevelScreen() {
  if (!settle()) return false;
  if (screen() == "LevelScreen") return true;
  // The loading screen is on its way to the activity whichLevel names, so that one must arrive
  // before back can be pressed on it.
  if (screen() == "LoadingScreen" && !h_.waitForScene(kActivities[std::clamp(whichLevel, 1, 6)], 12))
    return false;
  if (screen() == "MainScreen") return playFromMain();
  return backUntil("LevelScreen");
}

bool Navigator::openActivity(int n) {
  if (!toLevelScreen()) return false;
  if (whichLevel == n) return openCard();
  // Leave and come back so the carousel reopens on card n.
  whichLevel = n;
  // whichLevel must be set before this scene is built, since the carousel opens on the card it
  // names.
  reef::Director::instance().replaceScene(LevelScreen::scene());
  // Lets the queued scene take over; the old level screen has the same name and could otherwise
  // satisfy the wait below.
  h_.step();
  return h_.waitForScene("LevelScreen") && openCard();
}

// An activity that fails to open or finish adds a line and the next one is still tried, so an
// empty result means all six reached their end.
std::vector<std::string> completeEveryActivity(headless::Harness& h) {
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

std::string Stats::summary() const {
  std::ostringstream s;
  s << "events " << events << " (taps " << taps << ", drags " << drags << ", multi-touch " << multiTouch
    << ", back " << backs << ", pause/resume " << pauses << ", host callbacks " << callbacks << ", waits "
    << waits << ", screen jumps " << jumps << "); peak nodes " << peakNodes << " (" << peakKeptNodes
    << " without finished emitters) in " << peakScene << "; sounds started " << soundsStarted << ", stopped "
    << soundsStopped << "; screens:";
  for (const auto& [name, n] : sceneEntries) s << " " << name << "=" << n;
  return s.str();
}

RandomPlayer::RandomPlayer(headless::Harness& h, Config config)
    : h_(h), nav_(h), config_(config), rng_(config.seed) {
  // A long run keeps few events in memory; the listener sees them all.
  // Sounds started before the player took over may be stopped during its run.
  for (const reef::Event& e : reef::EventLog::instance().events())
    if (e.event == "sound") lastStarted_ = std::max(lastStarted_, static_cast<int64_t>(e.num("id")));
  reef::EventLog::instance().setCapacity(20000);
  listener_ = reef::EventLog::instance().addListener([this](const reef::Event& e) { observe(e); });
  // Messages logged before the player existed count as seen, and check() reports only those after
  // this index.
  messagesSeen_ = reef::loggedMessages().size();
}

// The listener holds a pointer to this object and must go before it does.
RandomPlayer::~RandomPlayer() { reef::EventLog::instance().removeListener(listener_); }

// Time and the cap of 20 problems are tested only between events, so the last event may run past
// the end.
void RandomPlayer::run(double seconds) {
  const double end = h_.now() + seconds;
  while (h_.now() < end && problems_.size() < 20) event();
  liftAllFingers();
}

void RandomPlayer::event() {
  ++stats_.events;
  // Each branch's share is the gap between limits: 30 in 100 taps, 14 drags, 10 several fingers, 5
  // back, 3 pause, 4 callbacks and 34 waits. A roll of 57 is a back key.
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

// Queued problems get the time and screen at the end of the event, which may differ from those
// when they arose.
void RandomPlayer::check() {
  for (const std::string& p : pendingProblems_) problem(p);
  pendingProblems_.clear();
  const auto& messages = reef::loggedMessages();
  for (size_t i = messagesSeen_; i < messages.size(); ++i) problem("reported: " + messages[i]);
  messagesSeen_ = messages.size();
  if (h_.runningScene()) countSceneNodes();
}

const Stats& RandomPlayer::stats() const { return stats_; }

const std::vector<std::string>& RandomPlayer::problems() const { return problems_; }

Navigator& RandomPlayer::navigator() { return nav_; }

// Gives 0 to n - 1; n must be positive. Adding or removing a draw changes the later choices made
// from the same seed.
int RandomPlayer::pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

float RandomPlayer::uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }

// Starts at -20 on both axes so that some touches fall outside the canvas.
reef::Vec2 RandomPlayer::anywhere() { return reef::Vec2(uniform(-20, 1044), uniform(-20, 788)); }

void RandomPlayer::problem(const std::string& what) {
  std::ostringstream s;
  s << "t=" << h_.now() << " " << h_.sceneName() << ": " << what;
  problems_.push_back(s.str());
}

// One touch in four ignores the nodes. The rest land within 15 of a visible node's centre on each
// axis, or anywhere when nothing is visible.
reef::Vec2 RandomPlayer::somewhere() {
  if (pick(4) == 0) return anywhere();
  std::vector<reef::Node*> nodes;
  collect(h_.topLayer(), nodes);
  if (nodes.empty()) return anywhere();
  reef::Vec2 p = headless::canvasCentre(nodes[pick(static_cast<int>(nodes.size()))]);
  p.x += uniform(-15, 15);
  p.y += uniform(-15, 15);
  return p;
}

// A hidden node drops its whole subtree, and the starting node itself is not added.
void RandomPlayer::collect(reef::Node* n, std::vector<reef::Node*>& out) {
  if (!n || !n->isVisible()) return;
  for (reef::Node* c : n->getChildren()) {
    if (!c->isVisible()) continue;
    out.push_back(c);
    collect(c, out);
  }
}

// The player works in canvas points while the director takes view points, so points handed
// straight to the director must pass through here once.
reef::Vec2 RandomPlayer::view(reef::Vec2 p) { return reef::Director::instance().convertToUI(p); }

// Stepping the harness directly would hide that frame from watch().
void RandomPlayer::frame() {
  h_.step();
  watch();
}

// Rounds to whole frames: 0.05 s is 3 frames, and less than half a frame is none.
void RandomPlayer::advance(double seconds) {
  const long frames = std::lround(seconds * 60.0);
  for (long i = 0; i < frames; ++i) frame();
}

void RandomPlayer::down(reef::Vec2 p, int id) {
  reef::Director::instance().touchesBegan({{id, view(p)}});
  frame();
}

void RandomPlayer::move(reef::Vec2 p, int id) {
  reef::Director::instance().touchesMoved({{id, view(p)}});
  frame();
}

void RandomPlayer::up(reef::Vec2 p, int id) {
  reef::Director::instance().touchesEnded({{id, view(p)}});
  frame();
}

void RandomPlayer::tap(reef::Vec2 p) {
  down(p);
  up(p);
}

// Spreads the moves evenly over the frames. With 6 frames and 4 moves, the frames due after each
// move are 1, 3, 4 and 6; with more moves than frames, several moves share one frame.
void RandomPlayer::drag(reef::Vec2 a, reef::Vec2 b, double seconds, int moves) {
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

void RandomPlayer::tapSomething() {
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

void RandomPlayer::dragSomething() {
  ++stats_.drags;
  const reef::Vec2 a = somewhere();
  const reef::Vec2 b = pick(2) ? somewhere() : anywhere();
  drag(a, b, uniform(0.05f, 3.0f), 1 + pick(60));
  // Sometimes rub back and forth where the finger stopped (soap, towels).
  if (pick(3) == 0) drag(b, a, uniform(0.2f, 2.0f), 10 + pick(200));
}

void RandomPlayer::severalFingers() {
  ++stats_.multiTouch;
  reef::Director& d = reef::Director::instance();
  const int n = 2 + pick(4);
  std::vector<std::pair<int, reef::Vec2>> fingers;
  // Ids cannot clash, as i stays below 5 and the offset is 0, 10 or 20: finger 3 gets 3, 13 or 23.
  for (int i = 0; i < n; ++i) fingers.push_back({i + pick(3) * 10, somewhere()});
  // Converts a copy, so fingers stays in canvas points for the drift below.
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
    // All fingers drift here, but the branch below may report only one; the others' new places
    // reach the app with a later move or at the end.
    for (auto& f : fingers) f.second = f.second + reef::Vec2(uniform(-25, 25), uniform(-25, 25));
    if (pick(2)) {
      d.touchesMoved(asView(fingers));
      frame();
    } else {
      const auto& f = fingers[pick(n)];
      move(f.second, f.first);
    }
  }
  // Fingers lifted one by one then leave in a different order from the one they came down in.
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

void RandomPlayer::backKey() {
  ++stats_.backs;
  const std::string from = h_.sceneName();
  auto* layer = dynamic_cast<reef::Layer*>(h_.topLayer());
  // Must be read before the key is pressed, because the press itself can start a transition.
  // Without a listening layer no screen change is expected.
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

void RandomPlayer::pauseResume() {
  ++stats_.pauses;
  h_.pause();
  // Frames keep stepping while paused, so watch() covers the time in the background too.
  advance(uniform(0, 2));
  if (pick(3) == 0) tap(somewhere());  // a touch while in the background
  h_.resume();
  frame();
}

void RandomPlayer::hostCallback() {
  ++stats_.callbacks;
  // Cases 4 and 5 both fall to the default, so a third of the callbacks carry odd text; the null
  // argument has its own case.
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

std::string RandomPlayer::garbageText() {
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
  // Two in three come from the table; the rest are up to 23 random bytes, without zeros because
  // c_str() would end the text there.
  if (pick(3)) return kTexts[pick(static_cast<int>(std::size(kTexts)))];
  std::string s;
  const int len = pick(24);
  for (int i = 0; i < len; ++i) s += static_cast<char>(1 + pick(255));  // no zero byte
  return s;
}

void RandomPlayer::waitAWhile() {
  ++stats_.waits;
  advance(pick(4) == 0 ? uniform(2, 12) : uniform(0.02f, 1.5f));
}

// Leaves a screen once it has stayed for screenStay seconds, so that random input cannot linger on
// one. A change of name restarts the clock.
void RandomPlayer::maybeJump() {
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
  // 0 to 5 load activities 1 to 6, with whichLevel set before the loading scene is built; 6 goes
  // to the level screen and 7 to the main screen.
  if (where < 6) {
    whichLevel = where + 1;
    d.replaceScene(LoadingScreen::scene());
  } else if (where == 6) {
    replaceWithRoundFade(LevelScreen::scene());
  } else {
    replaceWithRoundFade(MainScreen::scene());
  }
  frame();
  // Needed because a jump may lead to a screen of the same name, which the name test above would
  // not notice.
  sceneSince_ = h_.now();
}

void RandomPlayer::liftAllFingers() {
  std::vector<std::pair<int, reef::Vec2>> all;
  // Ids 0 to 39 cover those the player puts down, the highest being 24 in severalFingers.
  for (int id = 0; id < 40; ++id) all.push_back({id, view(reef::Vec2(1, 1))});
  reef::Director::instance().touchesCancelled(all);
  frame();
}

// Called while an event is being emitted, so it only counts and queues; check() turns the queue
// into problems.
void RandomPlayer::observe(const reef::Event& e) {
  if (e.event == "sound") {
    lastStarted_ = std::max(lastStarted_, static_cast<int64_t>(e.num("id")));
    ++stats_.soundsStarted;
  } else if (e.event == "sound_stop") {
    ++stats_.soundsStopped;
    // Id 0 is the "no sound yet" handle scenes start with; the engine ignores it.
    const auto id = static_cast<int64_t>(e.num("id"));
    // With 7 as the highest id started, stopping 5 passes while 8 or -1 is reported.
    if (id != 0 && !(id > 0 && id <= lastStarted_))
      pendingProblems_.push_back("stopped sound id " + std::to_string(id) + " was never started");
  } else if (e.event == "asset_missing") {
    pendingProblems_.push_back("missing asset \"" + e.str("name") + "\"");
  } else if (e.event == "scene") {
    ++stats_.sceneEntries[e.str("name")];
  }
}

void RandomPlayer::watch() {
  if (!h_.runningScene()) {
    problem("no running scene");
    return;
  }
  // Walking the whole tree is costly, so it is done four times per simulated second.
  if (++frames_ % 15 == 0) countSceneNodes();
  const double now = h_.now();
  if (inTransition(h_)) {
    // Each transition on its own: a back key in the last frame of one
    // fade reaches the screen it brought in, whose answer may start the
    // next fade at once (two or three in a row are fine).
    const auto* fade = dynamic_cast<reef::TransitionScene*>(h_.runningScene());
    const reef::Scene* in = fade ? fade->getInScene() : reef::Director::instance().getNextScene();
    // A different incoming scene means a new transition, so its clock starts afresh; -1 stands for
    // not timing.
    if (in != transitionIn_) transitionSince_ = -1;
    transitionIn_ = in;
    if (transitionSince_ < 0) transitionSince_ = now;
    if (now - transitionSince_ > 4) {
      problem("a scene transition runs for more than 4 s");
      // Restarting the clock repeats the report every 4 s or so while the transition is stuck, not
      // on every frame.
      transitionSince_ = now;
    }
  } else {
    transitionSince_ = -1;
    transitionIn_ = nullptr;
  }
  // Timed only while the loading screen stands alone, so fades in and out do not count towards its
  // 15 s.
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

void RandomPlayer::countSceneNodes() {
  const NodeCount c = countNodes(h_.runningScene());
  if (c.all > stats_.peakNodes) {
    stats_.peakNodes = c.all;
    stats_.peakScene = h_.sceneName();
  }
  stats_.peakKeptNodes = std::max(stats_.peakKeptNodes, c.kept());
  // overLimit_ gives one report per excess until the count is back within the limit. With a limit
  // of 500, counts of 510, 520, 490 and 505 give two reports, and exactly 500 gives none.
  if (c.kept() > config_.nodeLimit && !overLimit_) {
    problem("the scene holds " + std::to_string(c.kept()) + " nodes (limit " +
            std::to_string(config_.nodeLimit) + ")");
    overLimit_ = true;
  } else if (c.kept() <= config_.nodeLimit) {
    overLimit_ = false;
  }
}

}  // namespace randomplay
