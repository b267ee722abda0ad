// `--record`: the real tidelune binary writes the input of a run as a script;
// replayed headless with the options its top line gives, the script gives the
// same event log. Headless runs, the tour, a scripted window run and a window
// played with the mouse and keys through the tests' own X server. Also the
// script language's finger ids, `frames`, `queue` and `quit-answer`.
#include <algorithm>
#include <sstream>

#include "player_x11.h"

namespace {

using namespace player_test;
using nlohmann::json;

// The commands of a script: no comments, no blank lines.
std::vector<std::string> commands(const std::string& script) {
  std::vector<std::string> out;
  for (std::string line : lines(script)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// The options the recording's "# Replay:" line gives, FILE replaced by the
// recording's own name.
std::vector<std::string> replayOptions(const fs::path& recording) {
  for (const std::string& line : lines(readText(recording))) {
    if (line.rfind("# Replay: tidelune ", 0) != 0) continue;
    std::istringstream in(line.substr(std::string("# Replay: tidelune ").size()));
    std::vector<std::string> args;
    for (std::string w; in >> w;) args.push_back(w == "FILE" ? recording.filename().string() : w);
    return args;
  }
  ADD_FAILURE() << recording << " has no \"# Replay:\" line";
  return {};
}

// Replays `recording` (in dir) headless as its top line says, into a fresh
// data dir, writing `events` and recording the replay into `again`.
Result replay(const RunDir& dir, const std::string& recording, const std::string& events,
              const std::string& again) {
  std::vector<std::string> args = replayOptions(dir / recording);
  args.insert(args.end(),
              {"--data-dir", (dir / ("data-" + events)).string(), "--events", events, "--record", again});
  return runPlayer(dir, args);
}

// Two logs (or recordings) line for line, naming the first line that differs.
void expectSameLines(const std::string& expected, const std::string& actual, const std::string& what) {
  const auto a = lines(expected), b = lines(actual);
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) {
      ADD_FAILURE() << what << " differs at line " << i + 1 << ":\n  " << a[i] << "\n  " << b[i];
      return;
    }
  EXPECT_EQ(a.size(), b.size()) << what << ": one has more lines";
}

std::vector<std::string> soundNames(const std::vector<json>& events) {
  std::vector<std::string> names;
  for (const auto& e : ofType(events, "sound")) names.push_back(e.value("name", ""));
  return names;
}

std::vector<std::string> hostCalls(const std::vector<json>& events) {
  std::vector<std::string> calls;
  for (const auto& e : ofType(events, "host"))
    calls.push_back(e.value("method", "") + " " + e.value("arg", ""));
  return calls;
}

// To the bath, where the tap knob fills the tub for the colour spray.
const char* const kToTheBath = R"(wait 2.5
tap 275 311   # play
wait 4.5
tap 512 435   # the bath's card
wait 4
tap 567 412   # the tap knob
wait 5.5
)";

// --- headless runs: record, replay, the same log ------------------------------------

struct RoundTrip {
  const char* name;
  std::string script;             ///< "" = no script.
  std::vector<std::string> args;  ///< More options of the recorded run.
  std::vector<std::string> scenes;
  std::vector<std::string> recorded;  ///< Commands the recording must hold.
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class PlayerRecordRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(PlayerRecordRoundTrip, ReplayGivesTheSameEventLogAndRecording) {
  const RoundTrip& c = GetParam();
  RunDir dir;
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--record", "rec.txt"});
  Result r;
  if (c.script.empty()) {
    args.insert(args.end(),
                {"--headless", "--data-dir", (dir / "data").string(), "--events", "events.jsonl"});
    r = runPlayer(dir, args);
  } else {
    r = runScript(dir, c.script, args);
  }
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  EXPECT_EQ(scenes(events), c.scenes);
  const auto recorded = commands(readText(dir / "rec.txt"));
  for (const std::string& command : c.recorded) EXPECT_TRUE(contains(recorded, command)) << command;

  const Result again = replay(dir, "rec.txt", "replay.jsonl", "rec2.txt");
  ASSERT_EQ(again.status, 0) << again.err;
  expectSameLines(readText(dir / "events.jsonl"), readText(dir / "replay.jsonl"), "the replay's event log");
  // The replay recorded is the recording again.
  expectSameLines(readText(dir / "rec.txt"), readText(dir / "rec2.txt"), "the replay's recording");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PlayerRecordRoundTrip,
    ::testing::Values(
        RoundTrip{"EveryKindOfInput",
                  std::string(kToTheBath) + "drag 190 249 673 322 1.6 24\nwait 1\n"
                                            "down 300 300 1\ndown 400 400 2   # two fingers\n"
                                            "queue move 310 310 1\nmove 410 410 2   # both in one frame\n"
                                            "wait 0.5\nup 310 310 1\nup 410 410 2\n"
                                            "pause\nwait 2\nresume\nhost ScaleMyView -90\n"
                                            "host isAdColonyAdAvailable\nwait 1\nback\nwait 3.5\n",
                  {"--seed", "7", "--frame-size", "600x900", "--lang", "3"},
                  {"MainScreen", "LevelScreen", "Phase1_SwinmingView", "LevelScreen"},
                  {"wait 2.5", "down 275 311", "up 275 311", "down 300 300 1", "down 400 400 2",
                   "queue move 310 310 1", "move 410 410 2", "up 410 410 2", "pause", "resume",
                   "host ScaleMyView -90", "host isAdColonyAdAvailable", "back", "wait 3.5"}},
        RoundTrip{"WithoutAScript", "", {"--seconds", "3"}, {"MainScreen"}, {"wait 3"}},
        // The back key on the main screen ends the run; the recording ends
        // there too, and the replay, answering keep playing, with it.
        RoundTrip{"QuitAtTheMainScreen",
                  "wait 3\nback\nwait 5\n",
                  {},
                  {"MainScreen"},
                  {"quit-answer keep", "wait 3", "back"}},
        // The back key is queued for a frame that never runs: the recording
        // keeps it, and the replay ends without a frame for it too.
        RoundTrip{"InputAfterTheLastFrame",
                  "wait 2.5\ndown 275 311\nqueue back\nquit\n",
                  {},
                  {"MainScreen"},
                  {"wait 2.5", "down 275 311", "queue back"}},
        // Frames of given lengths, as a recorded window's, then fixed ones.
        RoundTrip{"FramesOfGivenLengths",
                  "frames 0.5 0.5 0.5 0.5 0.6\nqueue down 275 311\nqueue up 275 311\n"
                  "frames 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25\n"
                  "wait 1\n",
                  {},
                  {"MainScreen", "LevelScreen"},
                  {"frames 0.5 0.5 0.5 0.5 0.6", "queue down 275 311", "queue up 275 311", "wait 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerRecord, AHeadlessTapIsItsTwoFramesBetweenWaits) {
  RunDir dir;
  const Result r = runScript(dir, "wait 2.5\ntap 275 311\nwait 1\n", {"--record", "rec.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = readText(dir / "rec.txt");
  EXPECT_EQ(commands(text), (std::vector<std::string>{"quit-answer keep", "wait 2.5", "down 275 311",
                                                      "up 275 311", "wait 1"}));
  // The input's line notes the t of the frame it went into (frame 151).
  EXPECT_NE(text.find("down 275 311"), std::string::npos);
  EXPECT_NE(text.find("# t=2.5167"), std::string::npos) << text;
}

TEST(PlayerRecord, TheTourRecordsAndReplays) {
  RunDir dir;
  const Result r = runPlayer(
      dir, {"--data-dir", (dir / "data").string(), "--record", "tour.txt"},
      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}});
  ASSERT_EQ(r.status, 0) << r.err;
  fs::path folder;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.is_directory() && entry.path().filename().string().rfind("tidelune-tour-", 0) == 0)
      folder = entry.path();
  ASSERT_FALSE(folder.empty()) << "no tour folder";
  const Result again = replay(dir, "tour.txt", "replay.jsonl", "tour2.txt");
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string toured = readText(folder / "events.jsonl");
  EXPECT_GT(lines(toured).size(), 50u);
  expectSameLines(toured, readText(dir / "replay.jsonl"), "the replay's event log");
}

TEST(PlayerRecord, ARecordingThatCannotBeWrittenFailsTheRunAfterPlayingIt) {
  // A full disk, as the player meets it: every file it writes is capped
  // (writes past the cap fail with EFBIG, the signal ignored). The recording
  // outgrows the cap with a long drag; the settings file stays under it.
  RunDir dir;
  writeText(dir / "script.txt",
            std::string(kToTheBath) +
                "drag 190 249 673 322 3 200\nwait 1\nback\nwait 3\nback\nwait 4\nback\nwait 1\n");
  const Result r =
      run("/bin/sh",
          {"-c", "trap '' XFSZ; ulimit -f 3 && exec \"$0\" \"$@\"", playerBinary(), "--headless",
           "--data-dir", (dir / "data").string(), "--script", "script.txt", "--record", "rec.txt"},
          dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  int said = 0;
  for (const auto& l : lines(r.err)) said += l.find("--record") != std::string::npos;
  EXPECT_EQ(said, 1) << r.err;
  EXPECT_NE(r.err.find("could not be written whole (File too large)"), std::string::npos) << r.err;  // the reason
  // The run went on to its end: back on the main screen, whose back key quits.
  EXPECT_NE(r.err.find("back key on the main screen: quitting"), std::string::npos) << r.err;
  EXPECT_LT(fs::file_size(dir / "rec.txt"), 4096u);
}

// --- the script language's additions ---------------------------------------------------

struct FingerCase {
  const char* name;
  const char* lines;  // after the tub has filled
  bool praised;       // the bath praises the bubbles: the spray went over the tub
};
void PrintTo(const FingerCase& c, std::ostream* os) { *os << c.name; }

class PlayerScriptFingers : public ::testing::TestWithParam<FingerCase> {};

// The spray is held by finger 1; moves of a finger that is not down are
// dropped, so only a move of finger 1 itself carries the spray over the tub.
TEST_P(PlayerScriptFingers, OnlyTheFingerThatHoldsTheSprayCarriesIt) {
  const FingerCase& c = GetParam();
  RunDir dir;
  const Result r = runScript(dir, std::string(kToTheBath) + c.lines + "wait 3\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hasSound(readEvents(dir / "events.jsonl"), "LOVLY BUBBLE BATH .mp3"), c.praised);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, PlayerScriptFingers,
    ::testing::Values(FingerCase{"AnotherFingerOverTheTub",
                                 "down 190 249 1\nwait 1.6\nmove 673 322 2\nmove 200 600 1\nup 200 600 1\n",
                                 false},
                      FingerCase{"TheSameFingerOverTheTub",
                                 "down 190 249 1\nwait 1.6\nmove 673 322 1\nmove 200 600 1\nup 200 600 1\n",
                                 true},
                      FingerCase{"NoIdsAreAllFingerZero",
                                 "down 190 249\nwait 1.6\nmove 673 322 0\nmove 200 600\nup 200 600\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// `frames` feeds the game frames of the given lengths: the title voice, due
// 0.5 s after launch, starts in the second frame of 0.3 s.
TEST(PlayerScriptFrames, FramesHaveTheGivenLengths) {
  RunDir dir;
  const Result r = runScript(dir, "frames 0.3 0.3 0.3\nwait 0.5\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  ASSERT_FALSE(events.empty());
  double voice = -1;
  for (const auto& e : ofType(events, "sound"))
    if (e["name"] == "tidelune.mp3") voice = e["t"].get<double>();
  EXPECT_NEAR(voice, 0.6, 1e-9);
  // Then 30 fixed frames: the clock ends at 0.9 + 0.5.
  EXPECT_LE(events.back()["t"].get<double>(), 1.4 + 1e-9);
  EXPECT_GT(events.back()["t"].get<double>(), 0.9);
}

// The main screen's back key asks "Quit?": a script answers keep playing or
// quit (the default), here one after the other.
TEST(PlayerScriptQuitAnswer, KeepGoesOnPlayingQuitEndsTheRun) {
  RunDir dir;
  const Result r = runScript(dir,
                             "quit-answer keep\nwait 3\nback\nwait 1\nquit-answer quit\nback\nwait 1\n"
                             "tap 275 311\nwait 3\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  std::vector<std::string> calls;
  for (const std::string& c : hostCalls(events))
    if (c == "getInstance ") calls.push_back(c);
  EXPECT_EQ(calls.size(), 2u) << "both back keys reached the host";
  EXPECT_EQ(scenes(events), (std::vector<std::string>{"MainScreen"})) << "the run ended at the second";
  EXPECT_LT(events.back()["t"].get<double>(), 4.1);
  EXPECT_NE(r.err.find("back key on the main screen: the script answers keep playing"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("back key on the main screen: quitting"), std::string::npos) << r.err;
}

// --- windows on the tests' own X server ------------------------------------------------------

class PlayerRecordWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = std::make_unique<XServer>(dir_);
    if (!x_->ready()) GTEST_SKIP() << x_->why();
  }

  /// The player in a 640 x 480 window, recording into rec.txt.
  std::unique_ptr<Process> start(std::vector<std::string> args) {
    args.insert(args.end(), {"--data-dir", (dir_ / "data").string(), "--frame-size", "640x480", "--events",
                             "events.jsonl", "--record", "rec.txt"});
    return std::make_unique<Process>(playerBinary(), args, dir_.path(),
                                     EnvChanges{{"DISPLAY", x_->name()},
                                                {"SDL_AUDIODRIVER", "dummy"},  // no sound card needed
                                                {"SDL_VIDEODRIVER", std::nullopt},
                                                {"WAYLAND_DISPLAY", std::nullopt}},
                                     "player");
  }

  // The window's run and its headless replay: the same scenes, voice lines
  // and host calls in order, and indeed the same log; the recording holds
  // the window's measured frames.
  void expectReplayMatches() {
    const std::string recording = readText(dir_ / "rec.txt");
    EXPECT_NE(recording.find("\nframes "), std::string::npos) << "no measured frames";
    const Result again = replay(dir_, "rec.txt", "replay.jsonl", "rec2.txt");
    ASSERT_EQ(again.status, 0) << again.err;
    const auto window = readEvents(dir_ / "events.jsonl"), replayed = readEvents(dir_ / "replay.jsonl");
    EXPECT_EQ(scenes(window), scenes(replayed));
    EXPECT_EQ(soundNames(window), soundNames(replayed));
    EXPECT_EQ(hostCalls(window), hostCalls(replayed));
    expectSameLines(readText(dir_ / "events.jsonl"), readText(dir_ / "replay.jsonl"),
                    "the replay's event log");
    expectSameLines(recording, readText(dir_ / "rec2.txt"), "the replay's recording");
  }

  RunDir dir_;
  std::unique_ptr<XServer> x_;
};

TEST_F(PlayerRecordWindow, AScriptedWindowRunReplaysHeadless) {
  writeText(dir_ / "script.txt",
            "wait 2.5\ntap 275 311\nwait 4.5\ntap 512 435\nwait 4\ndrag 190 249 673 322 1 12\n"
            "down 300 300 2\nmove 320 320 2\nup 320 320 2\nhost ScaleMyView -90\nwait 0.5\nback\nwait 3\n");
  const Result r = start({"--script", "script.txt"})->finish(120);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.err.find("no display"), std::string::npos) << "it ran headless instead: " << r.err;
  EXPECT_EQ(scenes(readEvents(dir_ / "events.jsonl")),
            (std::vector<std::string>{"MainScreen", "LevelScreen", "Phase1_SwinmingView", "LevelScreen"}));
  const auto recorded = commands(readText(dir_ / "rec.txt"));
  for (const char* command : {"queue down 300 300 2", "queue host ScaleMyView -90", "queue back"})
    EXPECT_TRUE(contains(recorded, command)) << command;
  expectReplayMatches();
}

// Played as a person plays: clicks on play, the bath's card and its tap
// knob, a drag, Escape back to the main screen, where the "Quit?" box is
// answered Keep playing, then Ctrl+Q. Each step waits for the game's clock
// (as its event log shows it) to pass the moment its button comes on, and is
// tried again should the game not answer it, so a slow machine only slows
// the test down; whatever was sent is in the recording all the same.
TEST_F(PlayerRecordWindow, MouseAndKeysReplayHeadless) {
  const auto player = start({"--seconds", "200"});  // a bound, should the test lose it
  auto events = [&] { return eventsSoFar(dir_ / "events.jsonl"); };
  auto count = [&](const std::string& type, const std::string& name) {
    size_t n = 0;
    for (const auto& e : ofType(events(), type)) n += e.value("name", e.value("method", "")) == name;
    return n;
  };
  // Game seconds when `scene` arrived for the n-th time (-1 until it has).
  auto arrival = [&](const std::string& scene, size_t n) {
    size_t seen = 0;
    for (const auto& e : ofType(events(), "scene"))
      if (e.value("name", "") == scene && ++seen == n) return e["t"].get<double>();
    return -1.0;
  };
  // Waits for the n-th arrival of `scene`, then for `later` game seconds.
  auto settle = [&](const std::string& scene, size_t n, double later) {
    double at = -1;
    if (!eventually([&] { return (at = arrival(scene, n)) >= 0; }, 60)) return false;
    eventually(
        [&] {
          const auto e = events();
          return !e.empty() && e.back()["t"].get<double>() >= at + later;
        },
        30);
    return true;
  };
  // Does `act` until the game answers with one more event `name` of `type`.
  auto answered = [&](const std::function<void()>& act, const std::string& type, const std::string& name) {
    const size_t before = count(type, name);
    for (int attempt = 0; attempt < 8; ++attempt) {
      act();
      if (eventually([&] { return count(type, name) > before; }, 3)) return true;
    }
    return false;
  };

  ASSERT_TRUE(settle("MainScreen", 1, 3));
  const Window w = x_->waitForWindow("tidelune");
  ASSERT_NE(w, 0u) << "no window";
  const Rect g = x_->geometry(w);
  // Puts the pointer on a design point (origin bottom-left).
  auto point = [&](float dx, float dy) {
    x_->moveMouse(g.x + static_cast<int>(dx * g.w / 1024), g.y + static_cast<int>((768 - dy) * g.h / 768));
  };
  auto click = [&](float dx, float dy) {
    return [&, dx, dy] {
      point(dx, dy);
      x_->button(true);
      sleepFor(0.1);
      x_->button(false);
    };
  };
  auto key = [&](const char* name) {
    return [&, name] {
      x_->focus(w);
      x_->key(name);
    };
  };

  ASSERT_TRUE(answered(click(275, 311), "host", "hideMore")) << "play";
  ASSERT_TRUE(settle("LevelScreen", 1, 2.5));
  ASSERT_TRUE(answered(click(512, 435), "host", "hideMore")) << "the bath's card";
  ASSERT_TRUE(settle("Phase1_SwinmingView", 1, 2));
  ASSERT_TRUE(answered(click(567, 412), "sound", "water Tap_On.mp3")) << "the tap knob";
  point(190, 249);  // the colour spray, dragged
  x_->button(true);
  for (float f = 0.25f; f <= 1.0f; f += 0.25f) {
    sleepFor(0.15);
    point(190 + (673 - 190) * f, 249 + (322 - 249) * f);
  }
  x_->button(false);
  ASSERT_TRUE(answered(key("Escape"), "sound_stop_all", "")) << "the bath's back key";
  ASSERT_TRUE(settle("LevelScreen", 2, 2));
  ASSERT_TRUE(answered(key("Escape"), "host", "hideMore")) << "the level selection's back key";
  ASSERT_TRUE(settle("MainScreen", 2, 2));
  key("Escape")();
  const Window box = x_->waitForWindow("Quit?", 30);
  ASSERT_NE(box, 0u) << "no \"Quit?\" box";
  x_->focus(box);
  x_->key("Escape");  // Keep playing
  ASSERT_TRUE(eventually([&] { return !x_->hasWindow("Quit?"); }, kPatience));
  sleepFor(1);
  key("Control_L+q")();
  const Result r = player->finish(30);
  ASSERT_EQ(r.status, 0) << r.err;

  const auto recorded = commands(readText(dir_ / "rec.txt"));
  auto sent = [&](const std::string& prefix) {
    return std::count_if(recorded.begin(), recorded.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  };
  // At least: a try may have come before its button was on.
  EXPECT_GE(sent("queue down "), 4) << "the three clicks and the drag";
  EXPECT_EQ(sent("queue down "), sent("queue up "));
  EXPECT_GE(sent("queue move "), 4) << "the drag's moves";
  EXPECT_GE(sent("queue back"), 3) << "Escape three times";
  const auto window = readEvents(dir_ / "events.jsonl");
  EXPECT_EQ(scenes(window), (std::vector<std::string>{"MainScreen", "LevelScreen", "Phase1_SwinmingView",
                                                      "LevelScreen", "MainScreen"}));
  const auto calls = hostCalls(window);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "getInstance "), 1) << "the main screen's back key";
  // The replay answers the question as the person did, and plays on to the end.
  expectReplayMatches();
}

}  // namespace
