// The headless harness itself: clock, input conversion, isolation between
// runs, and what it reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/host_bridge.h"
#include "app/scene_base.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/runtime/director.h"
#include "engine/storage/settings.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

namespace fs = std::filesystem;
using reef::Vec2;

// Logs touches and back keys in order of arrival, each with the director's time, so that tests can
// check position, order and spacing by index.
class Recorder : public GameLayer {
 public:
  static Recorder* create() { return createLayer<Recorder>(); }
  static reef::Scene* scene() { return sceneWith<Recorder>(); }
  bool init() override {
    if (!GameLayer::init()) return false;
    // The tests expect touches as well as the back key, so both kinds of input are switched on as
    // part of init().
    setTouchEnabled(true);
    setKeypadEnabled(true);
    return true;
  }
  void onTouchesBegan(const reef::TouchSet& t) override { note("began", t); }
  void onTouchesMoved(const reef::TouchSet& t) override { note("moved", t); }
  void onTouchesEnded(const reef::TouchSet& t) override { note("ended", t); }
  // A key has no position, so the entry gets a default point.
  void onKeyBack() override { log.push_back({"back", {}, reef::Director::instance().getTotalTime()}); }
  struct Entry {
    std::string what;
    Vec2 at;
    double t;
  };
  // touchPoint is read only after updateTouchPoint() has accepted the set. A set it turns down
  // leaves no entry, so the log sizes checked below count accepted touches alone.
  void note(const char* what, const reef::TouchSet& t) {
    if (updateTouchPoint(t)) log.push_back({what, touchPoint, reef::Director::instance().getTotalTime()});
  }
  std::vector<Entry> log;
};

using testutil::noLaunch;

Recorder* startRecorder(headless::Harness& h) { return testutil::runAlone<Recorder>(h); }

// A frame is 1/60 s and advance() rounds to the nearest whole number of them: 0.5 s is 30 frames,
// 0.024 s is 1.44 and gives 1, 0.005 s is 0.3 and gives 0.
TEST(HarnessClock, AdvancesInWholeFrames) {
  headless::Harness h(noLaunch());
  const unsigned long f0 = reef::Director::instance().getTotalFrames();
  const double t0 = h.now();
  h.advance(0.5);
  EXPECT_EQ(reef::Director::instance().getTotalFrames(), f0 + 30);
  EXPECT_NEAR(h.now() - t0, 0.5, 1e-6);
  h.advance(0.024);  // rounds to one frame
  EXPECT_EQ(reef::Director::instance().getTotalFrames(), f0 + 31);
  h.advance(0.005);  // rounds to none
  EXPECT_EQ(reef::Director::instance().getTotalFrames(), f0 + 31);
  h.step(3);
  EXPECT_EQ(reef::Director::instance().getTotalFrames(), f0 + 34);
}

TEST(HarnessLaunch, RunsTheAppWithAFreshDataDirectory) {
  // Declared outside the block because the path is needed after the harness is destroyed, which is
  // the moment its directory must go.
  std::string dir;
  {
    headless::Harness h;
    dir = h.dataDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(reef::Settings::instance().path(), dir + "/settings.plist");
    EXPECT_EQ(h.resources(), headless::defaultResourceDir());
    EXPECT_EQ(reef::Files::instance().getResourceRoot(), h.resources());
    EXPECT_NE(dynamic_cast<RecordingHostBridge*>(&hostBridge()), nullptr);
    EXPECT_TRUE(h.waitForScene("MainScreen", 0.1));
    EXPECT_TRUE(fs::exists(dir + "/settings.plist"));  // the launch flushed
  }
  EXPECT_FALSE(fs::exists(dir)) << "the temporary directory is removed";
}

TEST(HarnessLaunch, KeepsAGivenDataDirectory) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("tidelune-given-" + std::to_string(::getpid()));
  // A directory left by an earlier run with the same id could make the check for settings.plist
  // pass without this run having written it.
  fs::remove_all(dir);
  {
    headless::Options o;
    o.dataDir = dir.string();
    headless::Harness h(o);
    EXPECT_EQ(h.dataDir(), dir.string());
  }
  EXPECT_TRUE(fs::exists(dir / "settings.plist"));
  // A second run over the same directory sees what the first stored.
  {
    // The second run does not launch the app, so it is not the launch that puts Scale_Ratio there
    // a second time.
    headless::Options o = noLaunch();
    o.dataDir = dir.string();
    headless::Harness h(o);
    EXPECT_FLOAT_EQ(reef::Settings::instance().getFloat("Scale_Ratio"), 1.0f);
  }
  // The harness leaves a directory it was given in place, so the test has to remove it.
  fs::remove_all(dir);
}

TEST(HarnessLaunch, RunsOneAfterAnotherFromACleanState) {
  {
    headless::Harness h;
    h.advance(0.5);
    // Each value differs from what the second run must start with, for example whichLevel 4
    // against 1 and ScalePixels -50 against 100, so anything carried over shows up below.
    musicBG = 0;
    whichLevel = 4;
    ScalePixels = -50;
    reef::Settings::instance().setBool("IsLocalAppLanguage", true);
    h.pause();  // leaves the volumes at 0 and the clock stopped
  }
  headless::Harness h;
  EXPECT_EQ(musicBG, 1);
  EXPECT_EQ(whichLevel, 1);
  EXPECT_FLOAT_EQ(ScalePixels, 100.0f);
  EXPECT_EQ(LanguageID, 10);
  EXPECT_FALSE(reef::Settings::instance().has("IsLocalAppLanguage"));
  EXPECT_TRUE(reef::Director::instance().isAnimating());
  EXPECT_FLOAT_EQ(reef::Audio::instance().getEffectsVolume(), 1.0f);
  EXPECT_FLOAT_EQ(reef::Audio::instance().getBackgroundMusicVolume(), 0.5f);
  // The clock starts again too: the first run alone had advanced 0.5 s, well past this limit.
  EXPECT_LT(h.now(), 0.1);
  // Only this run's events: one language call.
  ASSERT_EQ(h.hostCalls().size(), 1u);
  EXPECT_EQ(h.hostCalls()[0].method, "call_multilang");
}

TEST(HarnessLaunch, SeedsTheRandomSource) {
  // Every call builds its own harness, so the draws depend on the seed given at construction and
  // not on how many numbers an earlier call used up.
  auto draws = [](uint64_t seed) {
    headless::Options o = noLaunch();
    o.seed = seed;
    headless::Harness h(o);
    // A braced list is evaluated from left to right, so the three draws keep their order.
    return std::vector<uint32_t>{reef::randomU32(), reef::randomU32(), reef::randomU32()};
  };
  EXPECT_EQ(draws(7), draws(7));
  EXPECT_NE(draws(7), draws(8));
}

struct InputCase {
  // `frame` is the output size and `at` a point in design coordinates. A tap is converted to the
  // frame and back on its way to the layer, so sizes with another scale or shape test both
  // directions.
  reef::Size frame;
  Vec2 at;
};

void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.frame.width << "x" << c.frame.height << " at (" << c.at.x << ", " << c.at.y << ")";
}

class HarnessInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(HarnessInput, DesignPointsArriveWhereTheyWereAimed) {
  const InputCase c = GetParam();
  headless::Harness h(noLaunch(c.frame));
  Recorder* r = startRecorder(h);
  ASSERT_NE(r, nullptr);
  h.tap(c.at.x, c.at.y);
  // A tap is a press and a release with no move between them, hence exactly two entries.
  ASSERT_EQ(r->log.size(), 2u);
  EXPECT_EQ(r->log[0].what, "began");
  EXPECT_EQ(r->log[1].what, "ended");
  EXPECT_NEAR(r->log[1].t - r->log[0].t, 1.0 / 60, 1e-6);  // one frame apart
  for (const auto& e : r->log) {
    // The small tolerance allows for rounding in the conversion to frame coordinates and back.
    EXPECT_NEAR(e.at.x, c.at.x, 0.05);
    EXPECT_NEAR(e.at.y, c.at.y, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, HarnessInput,
                         ::testing::Values(InputCase{{1024, 768}, {10, 20}}, InputCase{{1024, 768}, {1024, 768}},
                                           InputCase{{2048, 1536}, {300, 700}}, InputCase{{640, 480}, {0, 0}},
                                           InputCase{{1920, 1080}, {777, 111}}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // sizes and points are cut to whole numbers, as in 1024x768_at_10_20.
                           // Two cases that differ only in fractions would get the same name.
                           const InputCase& c = info.param;
                           return std::to_string(int(c.frame.width)) + "x" + std::to_string(int(c.frame.height)) +
                                  "_at_" + std::to_string(int(c.at.x)) + "_" + std::to_string(int(c.at.y));
                         });

// Move i of 4 lands at start + i/4 of the way: the first is at (100 + 400/4, 100 + 200/4) = (200,
// 150) and the fourth on the end point. With the press and the release that makes six entries.
TEST(HarnessInput, DragSpreadsItsMovesOverTheTime) {
  headless::Harness h(noLaunch());
  Recorder* r = startRecorder(h);
  ASSERT_NE(r, nullptr);
  const double t0 = h.now();
  h.drag(Vec2(100, 100), Vec2(500, 300), 1.0, 4);
  ASSERT_EQ(r->log.size(), 6u);
  EXPECT_EQ(r->log.front().what, "began");
  EXPECT_EQ(r->log.back().what, "ended");
  const Vec2 expected[] = {{200, 150}, {300, 200}, {400, 250}, {500, 300}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r->log[1 + i].what, "moved");
    EXPECT_NEAR(r->log[1 + i].at.x, expected[i].x, 0.05);
    EXPECT_NEAR(r->log[1 + i].at.y, expected[i].y, 0.05);
  }
  EXPECT_NEAR(r->log.back().at.x, 500, 0.05);
  EXPECT_NEAR(h.now() - t0, 1.0 + 2.0 / 60, 1e-6);  // began and ended frames around the moves
  // The moves are 0.25 s apart, so there are three gaps, 0.75 s, from the first to the fourth. One
  // frame of slack is allowed because input arrives on frame boundaries.
  EXPECT_NEAR(r->log[4].t - r->log[1].t, 0.75, 1.0 / 60 + 1e-6);
}

TEST(HarnessInput, DragWithMoreMovesThanFramesDeliversEveryMove) {
  headless::Harness h(noLaunch());
  Recorder* r = startRecorder(h);
  ASSERT_NE(r, nullptr);
  // 0.1 s holds only 6 frames, so 30 moves cannot have one each. Moves sharing a frame must still
  // arrive singly and not be merged into the latest position.
  h.drag(Vec2(0, 0), Vec2(300, 0), 0.1, 30);
  size_t moves = 0;
  for (const auto& e : r->log) moves += e.what == "moved";
  EXPECT_EQ(moves, 30u);
  EXPECT_NEAR(r->log.back().at.x, 300, 0.05);
}

TEST(HarnessInput, BackKeyIsDeliveredInOneFrame) {
  headless::Harness h(noLaunch());
  Recorder* r = startRecorder(h);
  ASSERT_NE(r, nullptr);
  h.back();
  ASSERT_EQ(r->log.size(), 1u);
  EXPECT_EQ(r->log[0].what, "back");
}

TEST(HarnessReport, NamesScreensAndWaitsForThem) {
  headless::Harness h(noLaunch());
  // With no layer, or no scene running yet, the name is an empty string and not an error.
  EXPECT_EQ(headless::screenName(nullptr), "");
  EXPECT_EQ(h.sceneName(), "");
  Recorder* r = startRecorder(h);
  ASSERT_NE(r, nullptr);
  // The name is the full C++ class name with its namespace, so a screen declared in an unnamed
  // namespace carries this prefix.
  EXPECT_EQ(headless::screenName(r), "(anonymous namespace)::Recorder");
  EXPECT_EQ(h.topLayer(), r);
  const double t0 = h.now();
  // A wait that fails uses up its whole limit on the harness clock, which the next check measures.
  EXPECT_FALSE(h.waitForScene("Nowhere", 0.5));
  EXPECT_NEAR(h.now() - t0, 0.5, 1e-6);
}

TEST(HarnessReport, SoundsAndHostCallsSinceATime) {
  headless::Harness h(noLaunch());
  reef::Audio::instance().playEffect("Other button.mp3");
  h.advance(1.0);
  // No frame runs between taking the mark and playing the second sound, so that sound is stamped
  // with the mark itself. The filter must therefore include events at exactly the given time and
  // drop the one from a second before.
  const double mark = h.now();
  reef::Audio::instance().playEffect("Other button.mp3", true);
  demoClass::OpenURL("x");
  EXPECT_EQ(h.soundsPlayed(), (std::vector<std::string>{"Other button.mp3", "Other button.mp3"}));
  EXPECT_EQ(h.soundsPlayed(mark), (std::vector<std::string>{"Other button.mp3"}));
  const auto calls = h.hostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arg, std::optional<std::string>("x"));
  EXPECT_NEAR(calls[0].t, mark, 1e-6);
  // Sounds are read from the same event log, so clearing it empties both reports.
  h.clearEvents();
  EXPECT_TRUE(h.events().empty());
  EXPECT_TRUE(h.soundsPlayed().empty());
}

}  // namespace

namespace {

// The same script with the same seed gives the same event log, to the frame.
std::vector<std::string> scriptedRun(uint64_t seed) {
  // The seed is the only option set, and the script mixes waiting, touches, a host callback and
  // the back key so that each kind of input takes part in the comparison. The events are returned
  // as text because the harness is gone once the function returns.
  headless::Options o;
  o.seed = seed;
  headless::Harness h(o);
  h.advance(3.0);
  h.tap(512, 384);
  h.drag(Vec2(200, 200), Vec2(800, 500), 0.5, 10);
  h.hostCallback("ScaleMyView", "89");
  h.advance(2.0);
  h.back();
  h.advance(2.0);
  std::vector<std::string> lines;
  for (const reef::Event& e : h.events()) lines.push_back(e.toJson());
  return lines;
}

TEST(HarnessDeterminism, SameSeedSameEvents) {
  const auto first = scriptedRun(42);
  const auto second = scriptedRun(42);
  // Two empty logs would also be equal, so the run must first be shown to have recorded something.
  ASSERT_GT(first.size(), 3u);
  EXPECT_EQ(first, second);
}

}  // namespace

namespace {

TEST(HarnessRender, DrawsEveryFrameOffScreenWhenAsked) {
  headless::Options o;
  o.render = true;
  // Half the design size each way, so the size checks below show that this option reached the
  // renderer and the picture read back.
  o.frame = reef::Size(512, 384);
  headless::Harness h(o);
  reef::Renderer* renderer = reef::Director::instance().getRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->outputSize(), reef::Size(512, 384));
  h.advance(0.5);
  reef::Image frame;
  ASSERT_TRUE(renderer->readPixels(frame));
  EXPECT_EQ(frame.width(), 512);
  EXPECT_EQ(frame.height(), 384);
  // The main screen covers the canvas: no pixel is left fully transparent.
  bool anyTransparent = false;
  // Every 16th pixel in both directions is sampled, 32 x 24 = 768 points, which is enough to find
  // an uncovered area without reading the whole frame.
  for (int y = 0; y < frame.height(); y += 16)
    for (int x = 0; x < frame.width(); x += 16) anyTransparent |= frame.pixel(x, y).a == 0;
  EXPECT_FALSE(anyTransparent);
}

// The app is launched here, yet there is no renderer object at all. Game code run by the other
// tests must therefore cope with getRenderer() returning null.
TEST(HarnessRender, DrawsNothingByDefault) {
  headless::Harness h;
  EXPECT_EQ(reef::Director::instance().getRenderer(), nullptr);
}

}  // namespace
