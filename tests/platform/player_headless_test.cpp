// The real tidelune binary run headless with scripts: the menu flow and the
// event log, screenshots, the options, host callbacks, pause and resume, and
// the refusals of bad options and bad script lines.
#include <algorithm>
#include <set>

#include "engine/data/texture.h"
#include "player_run.h"

namespace {

using namespace player_test;
using nlohmann::json;

// Play from the main screen to the level selection, the first card (the bath)
// and back to the level selection with the back key.
const char* const kMenuFlow = R"(# main screen: play once the buttons have arrived
wait 2.5
tap 275 311   # play
wait 4.5
tap 512 435   # the bath's card
wait 4
back
wait 3.5
)";

std::vector<std::string> hostMethods(const std::vector<json>& events) {
  std::vector<std::string> m;
  for (const auto& e : ofType(events, "host")) m.push_back(e.value("method", ""));
  return m;
}

// --- the menu flow at several device frames --------------------------------------

struct FrameCase {
  const char* frame;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.frame; }

class PlayerMenuFlow : public ::testing::TestWithParam<FrameCase> {};

// Script coordinates are design units: whatever the frame, the same taps
// reach the same buttons through the game's own touch conversion.
TEST_P(PlayerMenuFlow, PlaysToTheBathAndBackToTheLevelSelection) {
  RunDir dir;
  const Result r = runScript(dir, kMenuFlow, {"--frame-size", GetParam().frame});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  EXPECT_EQ(scenes(events),
            (std::vector<std::string>{"MainScreen", "LevelScreen", "Phase1_SwinmingView", "LevelScreen"}));
  EXPECT_TRUE(hasSound(events, "tidelune.mp3")) << "the title voice";
  const auto methods = hostMethods(events);
  EXPECT_TRUE(contains(methods, "showInterstitialAd")) << "the advertisement request";
  EXPECT_TRUE(contains(methods, "hideMore"));
  // Every line has a number `t` that never goes back, within the script's 14.5 s.
  double last = 0;
  for (const auto& e : events) {
    ASSERT_TRUE(e.contains("t") && e["t"].is_number()) << e.dump();
    ASSERT_TRUE(e.contains("event") && e["event"].is_string()) << e.dump();
    EXPECT_GE(e["t"].get<double>(), last) << e.dump();
    last = e["t"].get<double>();
  }
  EXPECT_LE(last, 14.6);
  EXPECT_GT(last, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Frames, PlayerMenuFlow,
                         ::testing::Values(FrameCase{"1024x768"}, FrameCase{"512x384"}, FrameCase{"600x900"},
                                           FrameCase{"2048x1536"}),
                         [](const auto& info) {
                           std::string n = info.param.frame;
                           std::replace(n.begin(), n.end(), 'x', '_');
                           return "Frame" + n;
                         });

TEST(PlayerEventLog, LaunchEventsCarryTheirFields) {
  RunDir dir;
  const Result r = runScript(dir, kMenuFlow);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  ASSERT_FALSE(events.empty());
  // The launch: language to the host, the main music, the main screen.
  const auto host = ofType(events, "host");
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host[0]["method"], "call_multilang");
  EXPECT_EQ(host[0]["arg"], "10");
  const auto music = ofType(events, "music");
  ASSERT_FALSE(music.empty());
  EXPECT_EQ(music[0]["name"], "MAIN SCREEN.mp3");
  EXPECT_EQ(music[0]["loop"], true);
  const auto volume = ofType(events, "music_volume");
  ASSERT_FALSE(volume.empty());
  EXPECT_DOUBLE_EQ(volume[0]["value"].get<double>(), 0.5);
  const auto settings = ofType(events, "setting");
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(settings[0]["key"], "Scale_Ratio");
  // Sounds carry name, loop and a distinct id; skeleton animations their
  // file, name, mode and loop.
  std::vector<double> ids;
  for (const auto& s : ofType(events, "sound")) {
    EXPECT_TRUE(s["name"].is_string() && s["loop"].is_boolean() && s["id"].is_number()) << s.dump();
    ids.push_back(s["id"].get<double>());
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "sound ids repeat";
  const auto animations = ofType(events, "animation");
  ASSERT_FALSE(animations.empty());
  for (const auto& a : animations) {
    EXPECT_TRUE(a["skeleton"].is_string() && a["name"].is_string() && a["loop"].is_boolean()) << a.dump();
    EXPECT_TRUE(a["mode"] == "set" || a["mode"] == "queue") << a.dump();
  }
  const auto particles = ofType(events, "particles");
  ASSERT_FALSE(particles.empty());
  EXPECT_TRUE(particles[0]["file"].is_string() && particles[0]["x"].is_number() &&
              particles[0]["y"].is_number());
  // The back key in the bath stops every effect.
  EXPECT_FALSE(ofType(events, "sound_stop_all").empty());
}

TEST(PlayerEventLog, SameSeedAndScriptGiveTheSameLog) {
  // Taps, a drag of the colour spray in the bath, and the back key.
  const std::string script = std::string(kMenuFlow).substr(0, std::string(kMenuFlow).find("back")) +
                             "tap 567 412\nwait 5.5\ndrag 190 249 673 322 1.6 24\nwait 3\n";
  RunDir dir;
  std::string logs[2];
  for (int i = 0; i < 2; ++i) {
    fs::remove_all(dir / "data");
    const Result r = runScript(dir, script, {"--seed", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
    logs[i] = readText(dir / "events.jsonl");
  }
  EXPECT_GT(lines(logs[0]).size(), 50u);
  EXPECT_EQ(logs[0], logs[1]);
  // The drag carried the spray into the tub: the bath praises the bubbles.
  EXPECT_TRUE(hasSound(readEvents(dir / "events.jsonl"), "LOVLY BUBBLE BATH .mp3"));
}

// --- touches: the bath's colour spray, carried over the tub or not ------------------

struct SprayCase {
  const char* name;
  const char* lines;  // after the tub has filled
  bool praised;       // the bath praises the bubbles
};
void PrintTo(const SprayCase& c, std::ostream* os) { *os << c.name; }

class PlayerTouch : public ::testing::TestWithParam<SprayCase> {};

TEST_P(PlayerTouch, TheSprayWorksOnlyWhenCarriedOverTheTub) {
  const SprayCase& c = GetParam();
  const std::string flow(kMenuFlow);
  const std::string script =
      flow.substr(0, flow.find("back")) + "tap 567 412\nwait 5.5\n" + c.lines + "wait 3\n";
  RunDir dir;
  const Result r = runScript(dir, script);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  EXPECT_TRUE(hasSound(events, "WOW CLEAN WATER .mp3")) << "the tap knob filled the tub";
  EXPECT_EQ(hasSound(events, "LOVLY BUBBLE BATH .mp3"), c.praised);
  // The spray's two colour drops fall into the tub when it gets there.
  size_t drops = 0;
  for (const auto& e : ofType(events, "sound")) drops += e.value("name", "") == "color Drop.mp3";
  EXPECT_EQ(drops, c.praised ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, PlayerTouch,
    ::testing::Values(SprayCase{"Drag", "drag 190 249 673 322 1.6 24\n", true},
                      SprayCase{"DownMoveUp", "down 190 249\nwait 1.6\nmove 673 322\nup 673 322\n", true},
                      SprayCase{"LiftedBesideTheTub", "down 190 249\nwait 1.6\nmove 200 600\nup 200 600\n",
                                false},
                      SprayCase{"TapOnly", "tap 190 249\n", false},
                      // The spray belongs to finger 0: finger 1 tapping elsewhere does not
                      // drop it, nor does finger 1's move over the tub carry it there.
                      SprayCase{"SecondFingerTapsWhileCarrying",
                                "down 190 249 0\nwait 1.6\ndown 850 620 1\nup 850 620 1\nmove 673 322 0\n"
                                "up 673 322 0\n",
                                true},
                      SprayCase{"SecondFingerOverTheTub",
                                "down 190 249 0\nwait 1.6\ndown 850 620 1\nmove 673 322 1\nup 673 322 1\n"
                                "move 200 600 0\nup 200 600 0\n",
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- screenshots ----------------------------------------------------------------

struct ShotCase {
  const char* frame;
  int width, height;
};
void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.frame; }

class PlayerScreenshot : public ::testing::TestWithParam<ShotCase> {};

// The main screen's background shows where nothing covers it: the strip above
// the title. Its pixels match the pack's picture, stretched to the frame.
TEST_P(PlayerScreenshot, ShowsThePlaceholderBackground) {
  const ShotCase c = GetParam();
  RunDir dir;
  const Result r = runScript(dir, "wait 2.5\nscreenshot shots/main.png\n", {"--frame-size", c.frame});
  ASSERT_EQ(r.status, 0) << r.err;
  reef::Image shot, background;
  ASSERT_TRUE(reef::Image::loadPng((dir / "shots/main.png").string(), shot));
  ASSERT_TRUE(reef::Image::loadPng(std::string(TL_PACK_DIR) + "/MainScreen_Background.png", background));
  ASSERT_EQ(shot.width(), c.width);
  ASSERT_EQ(shot.height(), c.height);
  // Design points (from the top-left, in 1024 x 768 units) in the open strip.
  const std::pair<float, float> points[] = {{12, 10}, {150, 20}, {330, 14}, {480, 28}};
  for (const auto& [dx, dy] : points) {
    const int sx = static_cast<int>(dx * c.width / 1024), sy = static_cast<int>(dy * c.height / 768);
    const int bx = static_cast<int>(dx * background.width() / 1024),
              by = static_cast<int>(dy * background.height() / 768);
    const reef::Color4B s = shot.pixel(sx, sy), b = background.pixel(bx, by);
    EXPECT_NEAR(s.r, b.r, 12) << "at design (" << dx << ", " << dy << ")";
    EXPECT_NEAR(s.g, b.g, 12) << "at design (" << dx << ", " << dy << ")";
    EXPECT_NEAR(s.b, b.b, 12) << "at design (" << dx << ", " << dy << ")";
    EXPECT_GT(s.r + s.g + s.b, 60) << "not the black clear colour";
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, PlayerScreenshot,
                         ::testing::Values(ShotCase{"1024x768", 1024, 768}, ShotCase{"512x384", 512, 384},
                                           ShotCase{"640x960", 640, 960}),
                         [](const auto& info) {
                           std::string n = info.param.frame;
                           std::replace(n.begin(), n.end(), 'x', '_');
                           return "Frame" + n;
                         });

TEST(PlayerScreenshot, UnwritablePathFailsTheRunButTheScriptGoesOn) {
  RunDir dir;
  writeText(dir / "blocker", "a file, not a folder");
  const std::string huge(10 << 20, 'x');  // a name no file system takes, quoted short
  const Result r = runScript(dir, "wait 0.5\nscreenshot blocker/shot.png\nscreenshot " + huge + "\nwait 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("blocker/shot.png"), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 2000u);
  EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
  // The run went on to the end of the script after the failed shot.
  const auto events = readEvents(dir / "events.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_GT(events.back()["t"].get<double>(), 0.5);
  EXPECT_TRUE(hasSound(events, "tidelune.mp3"));
}

// --- host callbacks, pause and resume ------------------------------------------------

// A frame too large for the memory the process may use is refused at the
// start with one line, before anything runs: the largest frame the option
// takes (16384 x 16384) under an address-space limit of about 1.5 GiB.
// Without screenshots no frame is drawn, and the same run plays.
TEST(PlayerScreenshot, AFrameTheMachineCannotHoldIsRefusedAtTheStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own mappings need more address space than the limit gives";
#else
  RunDir dir;
  writeText(dir / "shots.txt", "wait 1\nscreenshot big.png\n");
  writeText(dir / "plain.txt", "wait 1\n");
  auto limited = [&](const char* script) {
    return run("/bin/sh",
               {"-c", "ulimit -v 1600000 && exec \"$0\" \"$@\"", playerBinary(), "--headless", "--frame-size",
                "16384x16384", "--script", script, "--data-dir", (dir / "data").string()},
               dir.path());
  };
  const Result refused = limited("shots.txt");
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(lines(refused.err).size(), 1u) << refused.err;
  EXPECT_NE(refused.err.find("--frame-size 16384x16384"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("MiB"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "big.png"));
  const Result plays = limited("plain.txt");
  EXPECT_EQ(plays.status, 0) << plays.err;
#endif
}

TEST(PlayerHost, AdCallbacksShowTheirMessageAndStoreTheFlag) {
  RunDir dir;
  const Result r = runScript(dir,
                             "wait 0.5\nhost isAdColonyAdAvailable\nwait 0.5\nhost AdColonyVideoShown\n"
                             "host saveShareCallback\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  const auto boxes = ofType(events, "message_box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]["title"], "AdColony ad Available");
  EXPECT_EQ(boxes[0]["text"], "AdColony ad Available");
  EXPECT_EQ(boxes[1]["title"], "AdColony Video Compelte");
  std::vector<bool> flags;
  for (const auto& s : ofType(events, "setting"))
    if (s["key"] == "isAdColonyAdAvailable") flags.push_back(s["value"].get<bool>());
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
  // The store was flushed into the writable directory.
  const std::string stored = readText(dir / "data" / "settings.plist");
  EXPECT_NE(stored.find("isAdColonyAdAvailable"), std::string::npos) << stored;
}

// The desktop host says in words what the host would do, one line a call;
// the event log keeps the exact method names.
TEST(PlayerHost, HostLinesSayInWordsWhatTheHostWouldDo) {
  RunDir dir;
  // More apps, then to the bath and the settings panel's share button.
  const std::string toTheBath = std::string(kMenuFlow).substr(0, std::string(kMenuFlow).find("back"));
  const Result r = runScript(dir, "wait 2.5\ntap 965 700   # more apps\nwait 0.5\n" + toTheBath +
                                      "tap 60 703\nwait 2.2\ntap 60 383\nwait 1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> hostLines;
  for (const auto& l : lines(r.err))
    if (l.rfind("host: ", 0) == 0) hostLines.push_back(l);
  for (const std::string& expected :
       {std::string("host: language number: 10"), std::string("host: open store page: ") + TL_MORE_APPS_URL,
        std::string("host: more-apps button hidden"), std::string("host: advertisement requested")})
    EXPECT_TRUE(contains(hostLines, expected)) << expected << "\n" << r.err;
  const std::string share = "host: share picture: ";
  const auto shared = std::find_if(hostLines.begin(), hostLines.end(),
                                   [&](const std::string& l) { return l.rfind(share, 0) == 0; });
  ASSERT_NE(shared, hostLines.end()) << r.err;
  EXPECT_EQ(fs::weakly_canonical(shared->substr(share.size())), fs::weakly_canonical(dir / "data" / "Image_Save.png"));
  for (const auto& l : hostLines) {
    EXPECT_EQ(l.find("com/"), std::string::npos) << l;
    EXPECT_EQ(l.find(")V"), std::string::npos) << l;
  }
  // One line a call; the event log keeps the method names.
  const auto methods = hostMethods(readEvents(dir / "events.jsonl"));
  EXPECT_EQ(hostLines.size(), methods.size()) << r.err;
  for (const char* method : {"call_multilang", "openURL", "hideMore", "showInterstitialAd", "SaveImageAndroidJNI"})
    EXPECT_TRUE(contains(methods, method)) << method;
}

// ScaleMyView -90 keeps the bottom edge and brings the top down to 89 % of
// the height; the strip above shows the clear colour.
TEST(PlayerHost, ScaleMyViewTextShrinksTheScreen) {
  RunDir dir;
  const Result r =
      runScript(dir, "wait 2.5\nscreenshot full.png\nhost ScaleMyView -90\nwait 1\nscreenshot scaled.png\n");
  ASSERT_EQ(r.status, 0) << r.err;
  reef::Image full, scaled;
  ASSERT_TRUE(reef::Image::loadPng((dir / "full.png").string(), full));
  ASSERT_TRUE(reef::Image::loadPng((dir / "scaled.png").string(), scaled));
  for (int x : {12, 150, 330, 480}) {
    const reef::Color4B before = full.pixel(x, 20), after = scaled.pixel(x, 20);
    EXPECT_GT(before.r + before.g + before.b, 60) << x;
    EXPECT_EQ(after.r + after.g + after.b, 0) << x;
  }
  // The bottom edge stays: the lowest row looks the same.
  int same = 0;
  for (int x = 0; x < 1024; x += 16) {
    const reef::Color4B a = full.pixel(x, 767), b = scaled.pixel(x, 767);
    same += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 40;
  }
  EXPECT_GT(same, 40);
}

TEST(PlayerLifecycle, PauseSilencesAndStopsTheGameResumeRestartsTheMainTrack) {
  RunDir dir;
  const Result r = runScript(dir, "wait 1\npause\nwait 2\nresume\nwait 1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  auto timeOf = [&](const std::string& type) {
    const auto found = ofType(events, type);
    return found.empty() ? -1.0 : found.front()["t"].get<double>();
  };
  const double paused = timeOf("music_pause"), resumed = timeOf("music_resume");
  ASSERT_GE(paused, 0);
  ASSERT_GE(resumed, 0);
  // The player's clock runs on while the game is stopped.
  EXPECT_NEAR(paused, 1.0, 0.05);
  EXPECT_NEAR(resumed, 3.0, 0.05);
  std::vector<std::string> during, after;
  for (const auto& e : events) {
    const double t = e["t"].get<double>();
    if (t > paused && t < resumed) during.push_back(e["event"]);
    if (t >= resumed) after.push_back(e.dump());
  }
  EXPECT_TRUE(during.empty()) << "the game ran while paused: " << during.front();
  // Volumes went to 0 at the pause and back to 1 at the resume.
  std::vector<double> music, effects;
  for (const auto& e : ofType(events, "music_volume")) music.push_back(e["value"]);
  for (const auto& e : ofType(events, "effects_volume")) effects.push_back(e["value"]);
  EXPECT_EQ(music, (std::vector<double>{0.5, 0, 1}));
  EXPECT_EQ(effects, (std::vector<double>{0, 1}));
  const auto tracks = ofType(events, "music");
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[1]["name"], "MAIN SCREEN.mp3");
  EXPECT_NEAR(tracks[1]["t"].get<double>(), resumed, 1e-9);
}

// --- options -----------------------------------------------------------------------

TEST(PlayerOptions, LangIsStoredAsThePickerWouldAndSurvivesTheNextLaunch) {
  RunDir dir;
  const std::string data = (dir / "data").string();
  Result r = runPlayer(
      dir, {"--headless", "--data-dir", data, "--lang", "3", "--seconds", "0.2", "--events", "a.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto events = readEvents(dir / "a.jsonl");
  auto host = ofType(events, "host");
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host[0]["arg"], "3");
  const auto settings = ofType(events, "setting");
  ASSERT_GE(settings.size(), 2u);
  EXPECT_EQ(settings[0]["key"], "IsLocalAppLanguage");
  EXPECT_EQ(settings[0]["value"], true);
  EXPECT_EQ(settings[1]["key"], "MyMultiLanguageID");
  EXPECT_EQ(settings[1]["value"], 3);
  // The next launch without --lang reads the stored choice.
  r = runPlayer(dir, {"--headless", "--data-dir", data, "--seconds", "0.2", "--events", "b.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  host = ofType(readEvents(dir / "b.jsonl"), "host");
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host[0]["arg"], "3");
}

TEST(PlayerOptions, DataDirReceivesTheSharedPicture) {
  RunDir dir;
  // To the bath, open the settings panel (it folds out downwards), then its
  // share button, the last one.
  const std::string script = std::string(kMenuFlow).substr(0, std::string(kMenuFlow).find("back")) +
                             "tap 60 703\nwait 2.2\ntap 60 383\nwait 1\n";
  const Result r = runScript(dir, script);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  const auto saved = ofType(events, "picture_saved");
  ASSERT_EQ(saved.size(), 1u);
  const fs::path picture = dir / "data" / "Image_Save.png";
  EXPECT_EQ(fs::weakly_canonical(saved[0]["path"].get<std::string>()), fs::weakly_canonical(picture));
  reef::Image image;
  EXPECT_TRUE(reef::Image::loadPng(picture.string(), image));
  bool shared = false;
  for (const auto& h : ofType(events, "host"))
    shared |= h["method"] == "SaveImageAndroidJNI" && h["arg"] == "Image_Save.png";
  EXPECT_TRUE(shared);
}

struct SecondsCase {
  const char* seconds;
  double limit;
  bool titleVoice;  // the title voice starts 0.5 s after launch
};
void PrintTo(const SecondsCase& c, std::ostream* os) { *os << c.seconds << " s"; }

class PlayerSeconds : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(PlayerSeconds, StopsAfterTheSimulatedSeconds) {
  const SecondsCase c = GetParam();
  RunDir dir;
  // A script far longer than the limit: the limit wins.
  const Result r = runScript(dir, "wait 1000\n", {"--seconds", c.seconds});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_LE(events.back()["t"].get<double>(), c.limit + 1e-9);
  EXPECT_EQ(hasSound(events, "tidelune.mp3"), c.titleVoice);
}

INSTANTIATE_TEST_SUITE_P(Limits, PlayerSeconds,
                         ::testing::Values(SecondsCase{"0.25", 0.25, false}, SecondsCase{"1.5", 1.5, true},
                                           SecondsCase{"0", 0, false}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(PlayerOptions, HeadlessWithoutAScriptRunsTenSeconds) {
  RunDir dir;
  const Result r =
      runPlayer(dir, {"--headless", "--data-dir", (dir / "data").string(), "--events", "e.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "e.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_LE(events.back()["t"].get<double>(), 10.0 + 1e-9);
  EXPECT_GT(events.back()["t"].get<double>(), 5.0);
}

// (Saved by an editor that starts the file with a byte-order mark.)
TEST(PlayerScript, QuitEndsTheRunAtOnce) {
  RunDir dir;
  const Result r = runScript(dir, "\xEF\xBB\xBFwait 1\nquit\nwait 30\ntap 275 311\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_LE(events.back()["t"].get<double>(), 1.0 + 1e-9);
}

TEST(PlayerOptions, HelpListsEveryOption) {
  RunDir dir;
  const Result r = runPlayer(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--resources", "--data-dir", "--seed", "--lang", "--frame-size", "--headless",
                             "--script", "--events", "--record", "--seconds", "--fps", "--threads", "--help"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  // And how to quit and go fullscreen in a window.
  for (const char* key : {"\"Quit?\"", "Ctrl+Q", "F11", "Alt+Enter"}) EXPECT_NE(r.out.find(key), std::string::npos) << key;
}

struct BadOption {
  std::vector<std::string> args;
  const char* named;  // the option the message must name
};
void PrintTo(const BadOption& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << ' ';
}

class PlayerBadOption : public ::testing::TestWithParam<BadOption> {};

TEST_P(PlayerBadOption, OneLineNamingItAndStatus2) {
  const BadOption& c = GetParam();
  RunDir dir;
  std::vector<std::string> args{"--headless", "--data-dir", (dir / "data").string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result r = runPlayer(dir, args);
  EXPECT_EQ(r.status, 2);
  const auto errLines = lines(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_NE(errLines[0].find(c.named), std::string::npos) << errLines[0];
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.plist")) << "the game launched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerBadOption,
    ::testing::Values(
        BadOption{{"--bogus"}, "--bogus"}, BadOption{{"--seed", "-3"}, "--seed"},
        BadOption{{"--seed", "12x"}, "--seed"}, BadOption{{"--frame-size", "0x768"}, "--frame-size"},
        BadOption{{"--frame-size", "1024"}, "--frame-size"}, BadOption{{"--threads", "0"}, "--threads"},
        BadOption{{"--frame-size=800xtall"}, "--frame-size"}, BadOption{{"--seconds", "-1"}, "--seconds"},
        BadOption{{"--seconds", "inf"}, "--seconds"}, BadOption{{"--lang", "fr"}, "--lang"},
        BadOption{{"--lang", "-1"}, "--lang"}, BadOption{{"--resources", "no/such/pack"}, "--resources"},
        BadOption{{"--script"}, "--script"}, BadOption{{"--script", "missing.txt"}, "--script"},
        BadOption{{"--script", "."}, "--script"}, BadOption{{"--headless=yes"}, "--headless"},
        BadOption{{"--events", "no/such/folder/e.jsonl"}, "--events"}, BadOption{{"--fps", "0"}, "--fps"},
        BadOption{{"--fps", "24.5"}, "--fps"}, BadOption{{"--fps=1000"}, "--fps"},
        BadOption{{"--record"}, "--record"}, BadOption{{"--record", "no/such/folder/r.txt"}, "--record"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// --- resource packs ----------------------------------------------------------------------

// A copy of the placeholder pack made of links to its files, except for the
// names in `damaged` (a few bytes that are no picture or sound) and
// `left out`; dir/pack.
fs::path packCopy(const RunDir& dir, const std::set<std::string>& damaged, const std::set<std::string>& leftOut) {
  const fs::path pack = dir / "pack";
  fs::create_directories(pack);
  for (const auto& entry : fs::directory_iterator(fs::path(TL_PACK_DIR))) {
    const std::string name = entry.path().filename().string();
    if (leftOut.count(name)) continue;
    if (damaged.count(name))
      writeText(pack / name, "damaged");
    else
      fs::create_symlink(entry.path(), pack / name);
  }
  return pack;
}

struct PackCase {
  const char* name;
  std::set<std::string> leftOut;
  std::vector<std::string> named;  // what the refusal names; empty: it plays
};
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class PlayerPack : public ::testing::TestWithParam<PackCase> {};

// A folder without the pack's key files is refused before anything runs, with
// one line naming what it lacks; files missing beyond those do not stop it.
TEST_P(PlayerPack, FolderLackingKeyFilesIsRefusedNamingThem) {
  const PackCase& c = GetParam();
  RunDir dir;
  const fs::path pack = packCopy(dir, {}, c.leftOut);
  const Result r = runScript(dir, "wait 1\n", {"--resources", pack.string()});
  if (c.named.empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    return;
  }
  EXPECT_EQ(r.status, 2);
  const auto errLines = lines(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_NE(errLines[0].find("--resources"), std::string::npos) << errLines[0];
  for (const char* file : {"MultiLanguage.plist", "MainScreen_Background.png", "MAIN SCREEN.mp3"})
    EXPECT_EQ(errLines[0].find(file) != std::string::npos, contains(c.named, file))
        << errLines[0];
  EXPECT_FALSE(fs::exists(dir / "events.jsonl"));
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.plist"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerPack,
    ::testing::Values(
        PackCase{"NoKeyFile",
                 {"MultiLanguage.plist", "MainScreen_Background.png", "MAIN SCREEN.mp3"},
                 {"MultiLanguage.plist", "MainScreen_Background.png", "MAIN SCREEN.mp3"}},
        PackCase{"NoLanguageTable", {"MultiLanguage.plist"}, {"MultiLanguage.plist"}},
        PackCase{"NoMusic", {"MAIN SCREEN.mp3"}, {"MAIN SCREEN.mp3"}},
        PackCase{"OtherFilesMissing", {"Phase1_TubeBack.png", "tidelune.mp3"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerPack, EmptyFolderIsRefused) {
  RunDir dir;
  fs::create_directories(dir / "empty");
  const Result r = runScript(dir, "wait 1\n", {"--resources", (dir / "empty").string()});
  EXPECT_EQ(r.status, 2);
  ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("is not a resource pack"), std::string::npos) << r.err;
  // A path too long to open is said to be so, on a line of its own length.
  fs::path tooLong = dir.path();
  while (tooLong.string().size() < 4090 - 200) tooLong /= std::string(200, 'p');
  tooLong /= std::string(4090 - tooLong.string().size() - 1, 'q');
  fs::create_directories(tooLong);
  const Result longPath = runScript(dir, "wait 1\n", {"--resources", tooLong.string()});
  EXPECT_EQ(longPath.status, 2);
  ASSERT_EQ(lines(longPath.err).size(), 1u) << longPath.err;
  EXPECT_NE(longPath.err.find("cannot be read: File name too long"), std::string::npos) << longPath.err;
  EXPECT_LT(longPath.err.size(), 300u);
}

// Damaged files still play: each is reported as it is asked for.
TEST(PlayerPack, PackWithDamagedFilesStillPlays) {
  RunDir dir;
  const fs::path pack = packCopy(dir, {"MainScreen_Background.png", "tidelune.mp3", "Phase1_TubeBack.png"}, {});
  const Result r = runScript(dir, kMenuFlow, {"--resources", pack.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  EXPECT_EQ(scenes(events),
            (std::vector<std::string>{"MainScreen", "LevelScreen", "Phase1_SwinmingView", "LevelScreen"}));
  std::set<std::string> missing;
  for (const auto& e : ofType(events, "asset_missing")) missing.insert(e.value("name", ""));
  EXPECT_TRUE(missing.count("MainScreen_Background.png")) << r.err;
  EXPECT_TRUE(missing.count("Phase1_TubeBack.png")) << r.err;
}

// --- the event log as it happens ----------------------------------------------------------

// Every event's line reaches the file as it is logged: a run killed at any
// moment leaves whole lines, and a tester tailing the file sees them at once.
TEST(PlayerEventLog, AKilledRunLeavesWholeLines) {
  RunDir dir;
  writeText(dir / "script.txt", "wait 100000\n");
  Process player(playerBinary(),
                 {"--headless", "--data-dir", (dir / "data").string(), "--script", "script.txt", "--events",
                  "events.jsonl"},
                 dir.path());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto size = [&] {
    std::error_code ec;
    const auto n = fs::file_size(dir / "events.jsonl", ec);
    return ec ? 0 : n;
  };
  while (player.running() && size() < 20000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(player.running()) << "the run ended early";
  player.kill(SIGKILL);
  player.finish(10);
  const std::string text = readText(dir / "events.jsonl");
  ASSERT_GT(text.size(), 20000u);
  EXPECT_EQ(text.back(), '\n') << "the file ends inside a line";
  EXPECT_GT(readEvents(dir / "events.jsonl").size(), 100u);  // each line is whole JSON
}

// --- bad script lines -----------------------------------------------------------------

struct BadLine {
  const char* line;
  const char* says;  // part of the message
};
void PrintTo(const BadLine& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class PlayerBadScriptLine : public ::testing::TestWithParam<BadLine> {};

// The bad line is line 4, after a comment, a good line and a blank one;
// nothing runs (no event log, no settings written).
TEST_P(PlayerBadScriptLine, NamesTheLineAndStopsBeforeAnythingRuns) {
  const BadLine& c = GetParam();
  RunDir dir;
  const Result r = runScript(dir, std::string("# a tour\ntap 275 311 # play\n\n") + c.line + "\nwait 1\n");
  EXPECT_EQ(r.status, 2);
  const auto errLines = lines(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_NE(errLines[0].find("script.txt:4:"), std::string::npos) << errLines[0];
  EXPECT_NE(errLines[0].find(c.says), std::string::npos) << errLines[0];
  EXPECT_FALSE(fs::exists(dir / "events.jsonl"));
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.plist"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerBadScriptLine,
    ::testing::Values(BadLine{"wiat 1", "unknown command"}, BadLine{"tap 1", "2 arguments"},
                      BadLine{"tap 1 2 3", "2 arguments"}, BadLine{"move x 2", "not a number"},
                      BadLine{"wait -1", "0 or more"}, BadLine{"wait nan", "not a number"},
                      BadLine{"wait", "1 argument"}, BadLine{"drag 0 0 10 10 0.5 2.5", "move count"},
                      BadLine{"drag 0 0 10 10 -1 3", "0 or more"}, BadLine{"drag 0 0 10 10 1", "6 arguments"},
                      BadLine{"host Pay", "unknown host callback"}, BadLine{"host", "callback name"},
                      BadLine{"host saveShareCallback now", "takes no text"},
                      BadLine{"screenshot", "file name"}, BadLine{"back now", "0 arguments"},
                      BadLine{"quit 1", "0 arguments"}, BadLine{"down 1 2 3 4", "2 or 3 arguments"},
                      BadLine{"up 1 2 -1", "finger"}, BadLine{"move 1 2 1.5", "finger"},
                      BadLine{"queue tap 1 2", "queue takes"}, BadLine{"queue", "queue takes"},
                      BadLine{"queue down 1", "2 or 3 arguments"}, BadLine{"frames", "at least one"},
                      BadLine{"frames 0.1 -0.1", "0 or more"}, BadLine{"frames 0.1 x", "number of seconds"},
                      BadLine{"frames 0.1 1e300", "at most 60"},
                      BadLine{"quit-answer maybe", "keep or quit"}, BadLine{"quit-answer", "keep or quit"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// --- without a display -----------------------------------------------------------------

TEST(PlayerNoDisplay, SaysSoAndPlaysTheTourIntoAFolder) {
  RunDir dir;
  const Result r = runPlayer(
      dir, {"--data-dir", (dir / "data").string()},
      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}});
  ASSERT_EQ(r.status, 0) << r.err;
  int said = 0;
  for (const auto& l : lines(r.err)) said += l.find("no display") != std::string::npos;
  EXPECT_EQ(said, 1) << r.err;
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.is_directory() && entry.path().filename().string().rfind("tidelune-tour-", 0) == 0)
      folders.push_back(entry.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_NE(r.err.find(folders[0].filename().string()), std::string::npos) << "the message names the folder";
  int shots = 0;
  for (const auto& entry : fs::directory_iterator(folders[0])) {
    if (entry.path().extension() != ".png") continue;
    reef::Image image;
    EXPECT_TRUE(reef::Image::loadPng(entry.path().string(), image)) << entry.path();
    EXPECT_EQ(image.width(), 1024);
    ++shots;
  }
  EXPECT_GE(shots, 3);
  const auto events = readEvents(folders[0] / "events.jsonl");
  const auto names = scenes(events);
  for (const char* screen : {"MainScreen", "LevelScreen", "Phase1_SwinmingView"})
    EXPECT_TRUE(contains(names, screen)) << screen;
}

}  // namespace
