// The main screen, launched as the app launches it, driven through taps, the
// back key and simulated time.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "engine/reef.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

using namespace reef;

namespace {

using testutil::hostCallsOf;
using testutil::launchWithLanguage;
using testutil::tapNode;

// Goes to the shared counter by its qualified name, so this overload does not call itself. The
// cast to int lets results be compared with plain int literals without a signed and unsigned mix.
int count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<int>(testutil::count(names, name));
}

// Animations set (replacing) on the mermaid's face since t.
std::vector<std::string> faceAnimations(const headless::Harness& h, const std::string& mode, double since = 0) {
  // The final false keeps the " loop" suffix off, so a looping animation still compares equal to
  // its bare name, such as "P_1_Idle". `since` is in harness seconds and the default 0 takes in
  // the whole log.
  return testutil::animationNames(h, "Mermaid_Face.json", mode, since, false);
}

}  // namespace

TEST(MainScreenSetUp, ButtonsAndTitleArriveAndTheSceneIsBuiltInLayers) {
  headless::Harness h;
  auto* screen = h.layer<MainScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->isTouchEnabled());
  EXPECT_TRUE(screen->isTouchLocked);
  // Read before any time is advanced: the button starts 100 below the canvas's bottom edge and has
  // to be at y 65 once the 2.1 s below have passed.
  EXPECT_EQ(screen->soundButton->getPosition(), Vec2(425, -100));
  h.advance(2.1);
  const struct {
    const char* what;
    const Node* node;
    Vec2 at;
    int z;
  } placed[] = {
      {"sound", screen->soundButton, {425, 65}, 11}, {"voice", screen->voiceButton, {595, 65}, 11},
      {"play", screen->playButton, {275, 311}, 11},  {"more apps", screen->moreAppsButton, {965, 700}, 10},
      {"title", screen->titleSprite, {337, 592}, 10}, {"title lines", screen->titleLayer, {0, 0}, 10},
      {"character", screen->characterLayer, {0, 0}, 4},
  };
  for (const auto& p : placed) {
    ASSERT_NE(p.node, nullptr) << p.what;
    EXPECT_NEAR(p.node->getPositionX(), p.at.x, 1e-3) << p.what;
    EXPECT_NEAR(p.node->getPositionY(), p.at.y, 1e-3) << p.what;
    EXPECT_EQ(p.node->getLocalZOrder(), p.z) << p.what;
  }
  EXPECT_EQ(screen->faceSkeleton->getParent(), screen->characterLayer);
  // At z 12 the bubbles are drawn over everything in the table above, whose highest z is 11.
  for (int i = 0; i < 30; ++i) {
    ASSERT_NE(screen->bubbleSprites[i], nullptr);
    EXPECT_EQ(screen->bubbleSprites[i]->getParent(), screen);
    EXPECT_EQ(screen->bubbleSprites[i]->getLocalZOrder(), 12);
  }
  EXPECT_EQ(screen->bubblePoints[25], Vec2(1014, 263));
  // Gives z 7, 6, 5 and 4 for indices 0 to 3, so a lower index lies further in front.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(screen->bgObjectSprites[i]->getLocalZOrder(), 7 - i);
  // Piece 4 shares z 4 with the character layer and is drawn above it.
  const auto order = screen->sortedChildren();
  // With equal z only the position in the sorted list tells which one is drawn later, so the test
  // compares the two places in it instead of the z values.
  const auto layerAt = std::find(order.begin(), order.end(), screen->characterLayer);
  const auto pieceAt = std::find(order.begin(), order.end(), screen->bgObjectSprites[3]);
  EXPECT_LT(layerAt, pieceAt);
  EXPECT_EQ(count(h.soundsPlayed(), "water sound.mp3"), 1);
  const auto queued = faceAnimations(h, "queue");
  // Has to be fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(queued.front(), "P_1_Idle");
}

// --- touch lock and blocker ------------------------------------------------------

struct LockCase {
  // Seconds advanced after the launch before the tap is made.
  double at;
  // Whether the tap is expected to reach the sound button and switch the music.
  bool accepted;
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << "tap at " << c.at << " s"; }

class MainScreenLock : public ::testing::TestWithParam<LockCase> {};

// The five times cover three stages. At 0.5 and 0.9 s touch itself is still expected to hold the
// tap back, at 1.25 and 1.4 s only the blocker does, and at 1.6 s nothing does any more. A tap
// counts as accepted when it turns musicBG from 1 to 0.
TEST_P(MainScreenLock, TouchesWaitForTheEnablerAndTheBlocker) {
  const LockCase c = GetParam();
  headless::Harness h;
  auto* screen = h.layer<MainScreen>();
  h.advance(c.at);
  // Only 1.25 and 1.4 fall inside this window. The bounds leave a margin around the moments when
  // touch comes on and the blocker goes, so a frame more or less does not matter.
  if (c.at > 1.05 && c.at < 1.5) {
    // Touch is on; only the invisible blocker stands in the way.
    EXPECT_TRUE(screen->isTouchEnabled());
    EXPECT_FALSE(screen->isTouchLocked);
  }
  tapNode(h, screen->soundButton);
  EXPECT_EQ(musicBG, c.accepted ? 0 : 1);
  if (c.accepted) {
    // The blocker is moved far outside the 1024 x 768 canvas and not taken away, so the pointer
    // stays usable after it has stopped catching taps.
    EXPECT_EQ(screen->blockerMenu->getPosition(), Vec2(10000, 10000));
  }
}

INSTANTIATE_TEST_SUITE_P(Times, MainScreenLock,
                         ::testing::Values(LockCase{0.5, false}, LockCase{0.9, false}, LockCase{1.25, false},
                                           LockCase{1.4, false}, LockCase{1.6, true}));

// --- title ------------------------------------------------------------------------

struct TitleCase {
  int language;
  // True when the title is the sprite, false when it is the three text lines; exactly one of the
  // two forms may be visible.
  bool picture;
  float sizes[3];
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << "language " << c.language; }

class MainScreenTitleChoice : public ::testing::TestWithParam<TitleCase> {};

TEST_P(MainScreenTitleChoice, LanguagePicksPictureOrLinesAndLineSizes) {
  const TitleCase c = GetParam();
  // The launch has to wait, because the language is stored in the settings first and the screen
  // picks its title from it while it is being built.
  headless::Harness h(testutil::noLaunch());
  launchWithLanguage(h, c.language);
  auto* screen = h.layer<MainScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(LanguageID, c.language);
  EXPECT_EQ(screen->titleSprite->isVisible(), c.picture);
  Label* lines[3] = {screen->titleLine1, screen->titleLine2, screen->titleLine3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(lines[i], nullptr);
    EXPECT_EQ(lines[i]->isVisible(), !c.picture) << "line " << i + 1;
    EXPECT_FLOAT_EQ(lines[i]->getFontSize(), c.sizes[i]) << "line " << i + 1;
    EXPECT_EQ(lines[i]->getFontName(), "Arial");
    EXPECT_EQ(lines[i]->getColor(), (Color3B{161, 0, 114}));
    EXPECT_TRUE(lines[i]->hasShadow());
  }
}

// Languages 10, 2 and 54 show the picture and the rest show lines. Language 3 has the same sizes
// as the picture languages, so for it only the visibility differs; 8 and 42, 25 and 47, and 27 and
// 53 share their sizes in pairs. The language number goes into the test's name, so each may stand
// here only once.
INSTANTIATE_TEST_SUITE_P(
    Languages, MainScreenTitleChoice,
    ::testing::Values(TitleCase{10, true, {95, 75, 55}}, TitleCase{2, true, {95, 75, 55}},
                      TitleCase{54, true, {95, 75, 55}}, TitleCase{3, false, {95, 75, 55}},
                      TitleCase{4, false, {75, 60, 45}}, TitleCase{8, false, {80, 68, 55}},
                      TitleCase{42, false, {80, 68, 55}}, TitleCase{25, false, {95, 75, 45}},
                      TitleCase{47, false, {95, 75, 45}}, TitleCase{27, false, {85, 65, 45}},
                      TitleCase{53, false, {85, 65, 45}}),
    [](const auto& info) { return "Language" + std::to_string(info.param.language); });

class MainScreenTitleVoice : public ::testing::TestWithParam<int> {};

// Counted from the first tap at t0, the advances put the others at 0.5, 1.5 and 3.1 s. The first
// tap plays the title, the next two fall within its three seconds and are ignored, and the last
// plays it again, which makes two in all.
TEST_P(MainScreenTitleVoice, TwoTapsWithinThreeSecondsPlayTheTitleOnce) {
  const int language = GetParam();
  headless::Harness h(testutil::noLaunch());
  launchWithLanguage(h, language);
  auto* screen = h.layer<MainScreen>();
  h.advance(0.6);
  EXPECT_EQ(count(h.soundsPlayed(), "tidelune.mp3"), 1) << "the greeting at 0.5 s";
  h.advance(3.0);  // past the 3.5 s of the greeting
  // Only the visible form of the title can be tapped. Both branches are cast to Node* because a
  // Sprite* and a Label* have no common type for the conditional.
  const Node* target = screen->titleSprite->isVisible() ? static_cast<Node*>(screen->titleSprite)
                                                         : static_cast<Node*>(screen->titleLine1);
  const double t0 = h.now();
  tapNode(h, target);
  h.advance(0.5);
  tapNode(h, target);
  h.advance(1.0);
  tapNode(h, target);
  // The greeting uses the same sound file, so counting has to start at t0 to leave it out.
  EXPECT_EQ(count(h.soundsPlayed(t0), "tidelune.mp3"), 1);
  EXPECT_EQ(count(faceAnimations(h, "set", t0), "P_1_Left"), 1);
  h.advance(1.6);  // 3 s after the first tap
  tapNode(h, target);
  EXPECT_EQ(count(h.soundsPlayed(t0), "tidelune.mp3"), 2);
}

INSTANTIATE_TEST_SUITE_P(PictureAndLines, MainScreenTitleVoice, ::testing::Values(10, 3));

// --- sound and voice switches --------------------------------------------------------

struct SwitchCase {
  const char* name;
  bool sound;   // else voice
  // Value given to the switch's global before the launch: 1 is on, 0 is off.
  int before;
  const char* startImage;
  const char* image;
  const char* volumeEvent;
  double volume;
  // Whether the tap is expected to click. Only switching the voice off stays silent, as the click
  // would be an effect played at volume 0.
  bool click;
  const char* reaction;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class MainScreenSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(MainScreenSwitches, SwitchSetsGlobalImageAndVolume) {
  const SwitchCase c = GetParam();
  headless::Harness h(testutil::noLaunch());
  // A reference, so the lines below write and read the real global of whichever switch is under
  // test. It is set before launch() because the button's first image is chosen from it.
  int& flag = c.sound ? musicBG : musicVocal;
  flag = c.before;
  h.launch();
  auto* screen = h.layer<MainScreen>();
  Sprite* button = c.sound ? screen->soundButton : screen->voiceButton;
  EXPECT_EQ(button->getTextureFile(), c.startImage);
  h.advance(2.1);
  // Events from here on belong to the tap. Without this mark, a volume set during the launch could
  // pass for the one the switch sets.
  const size_t mark = h.events().size();
  const double t0 = h.now();
  tapNode(h, button);
  EXPECT_EQ(flag, 1 - c.before);
  EXPECT_EQ(button->getTextureFile(), c.image);
  EXPECT_EQ(count(h.soundsPlayed(t0), "Other button.mp3"), c.click ? 1 : 0);
  EXPECT_EQ(count(faceAnimations(h, "set", t0), c.reaction), 1);

  // The volume changes, and a click that sounds comes after any volume
  // restored for it.
  long volumeAt = -1, clickAt = -1;
  // Keeps the log index of the last match for each, with -1 for none. Indices are compared and not
  // times, because both events can carry the same time within one frame.
  const auto& events = h.events();
  for (size_t i = mark; i < events.size(); ++i) {
    if (events[i].event == c.volumeEvent && std::abs(events[i].num("value") - c.volume) < 1e-6) volumeAt = long(i);
    if (events[i].event == "sound" && events[i].str("name") == "Other button.mp3") clickAt = long(i);
  }
  EXPECT_GE(volumeAt, 0) << c.volumeEvent;
  // Of the four cases only VoiceOn gets in here. Its click is an effect itself and would be lost
  // if the effects volume went back to 1 after it; the music volume has no such tie to the click.
  if (c.click && !c.sound && c.volume > 0) {
    EXPECT_LT(volumeAt, clickAt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, MainScreenSwitches,
    ::testing::Values(SwitchCase{"SoundOff", true, 1, "MainScreen_sound-on-button.png", "MainScreen_sound-off-button.png",
                                 "music_volume", 0, true, "P_1_Cross_Right"},
                      SwitchCase{"SoundOn", true, 0, "MainScreen_sound-off-button.png", "MainScreen_sound-on-button.png",
                                 "music_volume", 1, true, "P_1_Cross_Right"},
                      SwitchCase{"VoiceOff", false, 1, "MainScreen_vocal-on-button.png", "MainScreen_vocal-off-button.png",
                                 "effects_volume", 0, false, "P_1_Happy"},
                      SwitchCase{"VoiceOn", false, 0, "MainScreen_vocal-off-button.png", "MainScreen_vocal-on-button.png",
                                 "effects_volume", 1, true, "P_1_Happy"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sound tap starts one reaction. The voice tap 0.5 s later flips its flag but leaves the face
// alone, and the one 1.6 s after the first finds the mermaid free again.
TEST(MainScreenReaction, ABusyMermaidIgnoresTheNextReaction) {
  headless::Harness h;
  auto* screen = h.layer<MainScreen>();
  h.advance(2.1);
  const double t0 = h.now();
  tapNode(h, screen->soundButton);
  h.advance(0.5);
  tapNode(h, screen->voiceButton);
  EXPECT_EQ(musicVocal, 0) << "the switch still works";
  // Compares the whole list, so any other animation set on the face since t0 fails as well, not
  // just the voice switch's own.
  EXPECT_TRUE(faceAnimations(h, "set", t0) == std::vector<std::string>{"P_1_Cross_Right"});
  h.advance(1.1);
  tapNode(h, screen->voiceButton);
  EXPECT_EQ(count(faceAnimations(h, "set", t0), "P_1_Happy"), 1);
}

// --- idle face ----------------------------------------------------------------------

TEST(MainScreenIdle, EveryThreeSecondsALookAndItsSoundThenIdleAgain) {
  headless::Harness h;
  // The last look is due at 22 s and its sound at 22.7 s, so stopping at 22.9 s leaves no look
  // waiting for its sound. The next look would come at 25 s.
  h.advance(22.9);
  std::vector<Event> queued;
  // The limit of 0.5 s drops the idle animation queued when the screen starts, which belongs to no
  // look and would shift the pairs by one.
  for (const Event& e : h.eventsOf("animation"))
    if (e.str("skeleton") == "Mermaid_Face.json" && e.str("mode") == "queue" && e.t > 0.5) queued.push_back(e);
  // Each look queues two entries, the look and then the idle loop. An even count is what keeps
  // queued[i + 1] below within range.
  ASSERT_EQ(queued.size() % 2, 0u);
  ASSERT_GE(queued.size(), 14u);  // blinks at 1, 4, ..., 22 s
  std::vector<double> soundTimes;
  for (const Event& e : h.eventsOf("sound"))
    if (e.str("name") == "after any activity.mp3") soundTimes.push_back(e.t);
  int looks = 0;
  for (size_t i = 0; i < queued.size(); i += 2) {
    const Event& look = queued[i];
    const Event& idle = queued[i + 1];
    // i counts entries, so i / 2 is the number of the look: i = 4 is look 2, expected at 1 + 3 * 2
    // = 7 s.
    const double expectedT = 1.0 + 3.0 * double(i / 2);
    EXPECT_NEAR(look.t, expectedT, 0.05) << "blink " << i / 2;
    EXPECT_FALSE(look.flag("loop"));
    EXPECT_EQ(idle.str("name"), "P_1_Idle");
    EXPECT_TRUE(idle.flag("loop"));
    const std::string name = look.str("name");
    ASSERT_TRUE(name == "P_1_Idle_EB" || name == "P_1_Left" || name == "P_1_Down" || name == "P_1_Right") << name;
    const bool soundFollows = std::any_of(soundTimes.begin(), soundTimes.end(),
                                          [&](double t) { return std::abs(t - (look.t + 0.7)) < 0.05; });
    // The plain P_1_Idle_EB is left free to have a sound or not; the other three must have one 0.7
    // s after they start.
    if (name != "P_1_Idle_EB") {
      ++looks;
      EXPECT_TRUE(soundFollows) << name << " at " << look.t;
    }
  }
  // If every pick had been the plain one, the sound check above would never have run and the test
  // would prove nothing about it.
  EXPECT_GT(looks, 0);
  EXPECT_LE(soundTimes.size(), queued.size() / 2);
}

// --- play, more apps, back key ----------------------------------------------------

TEST(MainScreenPlay, PlayDisablesTouchAndLeadsOnceToTheLevelSelection) {
  headless::Harness h;
  auto* screen = h.layer<MainScreen>();
  h.advance(2.1);
  const double t0 = h.now();
  tapNode(h, screen->playButton);
  EXPECT_FALSE(screen->isTouchEnabled());
  EXPECT_TRUE(isLevelScreen);
  EXPECT_EQ(hostCallsOf(h, "hideMore"), 1);
  EXPECT_EQ(count(faceAnimations(h, "set", t0), "P_1_Down"), 1);
  // Touch is already off, so this second tap must change nothing: neither a second host call here
  // nor a second level scene further down.
  tapNode(h, screen->playButton);
  EXPECT_EQ(hostCallsOf(h, "hideMore"), 1);
  // The particle sound and the burst are looked for only after one more frame.
  h.step();
  EXPECT_EQ(count(h.soundsPlayed(t0), "particleSound.mp3"), 1);
  bool burst = false;
  for (const Event& e : h.eventsOf("particles"))
    burst |= e.str("file") == "eventPartical1.plist" && e.num("x") == 350 && e.num("y") == 279;
  EXPECT_TRUE(burst);
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3.0));
  int levelScenes = 0;
  for (const Event& e : h.eventsOf("scene")) levelScenes += e.str("name") == "LevelScreen";
  EXPECT_EQ(levelScenes, 1);
  // The first main screen ran for more than 2 s without this call, which shows that it belongs to
  // coming back and not to the launch.
  EXPECT_EQ(hostCallsOf(h, "mainScreenTrue"), 0);

  // Coming back asks the host for its popup 1 s after the main screen starts.
  h.advance(0.5);
  const double back = h.now();
  h.back();
  // Long enough for the popup due at about 1 s. The tolerance of 0.1 s below takes up the frames
  // the change of scene needs, since the times are counted from the key press.
  h.advance(1.3);
  std::vector<double> popups;
  for (const auto& c : h.hostCalls())
    if (c.method == "mainScreenTrue") popups.push_back(c.t - back);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_NEAR(popups[0], 1.0, 0.1);
  EXPECT_FALSE(isLevelScreen);
}

TEST(MainScreenMoreApps, OpensTheStoreOncePerPress) {
  headless::Harness h;
  auto* screen = h.layer<MainScreen>();
  h.advance(2.1);
  const double t0 = h.now();
  tapNode(h, screen->moreAppsButton);
  h.advance(0.2);
  // This tap, 0.2 s after the first, must be dropped without a sound or a second URL. The one
  // after another 0.6 s is taken as a new press, which brings the total to 2.
  tapNode(h, screen->moreAppsButton);  // press animation still running
  std::vector<headless::HostCall> opens;
  for (const auto& c : h.hostCalls())
    if (c.method == "openURL") opens.push_back(c);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].arg.value_or(""), TL_MORE_APPS_URL);
  EXPECT_EQ(count(h.soundsPlayed(t0), "Other button.mp3"), 1);
  h.advance(0.6);
  tapNode(h, screen->moreAppsButton);
  EXPECT_EQ(hostCallsOf(h, "openURL"), 2);
}

// The presses come at 1.0 and 2.1 s, on either side of the two seconds. The second only calls the
// host, and the game itself stays on the main screen for the 2 s that follow.
TEST(MainScreenBack, BackKeyAsksTheHostOnlyAfterTwoSeconds) {
  headless::Harness h;
  h.advance(1.0);
  h.back();
  EXPECT_EQ(hostCallsOf(h, "getInstance"), 0);
  h.advance(1.1);
  h.back();
  EXPECT_EQ(hostCallsOf(h, "getInstance"), 1);
  h.advance(2.0);
  EXPECT_EQ(h.sceneName(), "MainScreen");
}

// The water loop is left running by the screens that start it; coming back to the
// main screen through the home button must not stack a second copy, while a
// screen change that stopped every effect starts it again.
TEST(MainScreenWater, OneWaterLoopAcrossHomeRoundTrips) {
  headless::Harness h;
  // Each trip looks its layers up again, because a change of scene brings a new screen and a
  // pointer from the trip before would be stale. The waits of 2.1 s let the buttons arrive and
  // take touches.
  auto goToLevelsAndHome = [&h] {
    h.advance(2.1);
    tapNode(h, h.layer<MainScreen>()->playButton);
    ASSERT_TRUE(h.waitForScene("LevelScreen", 3.0));
    h.advance(2.1);
    tapNode(h, h.layer<LevelScreen>()->homeButton);
    ASSERT_TRUE(h.waitForScene("MainScreen", 3.0));
  };
  goToLevelsAndHome();
  goToLevelsAndHome();
  // Two round trips make three visits to the main screen, yet the log holds a single start of the
  // loop. The next line makes sure that this one is still running, where 0 would mean no live
  // loop.
  EXPECT_EQ(count(h.soundsPlayed(), "water sound.mp3"), 1);
  EXPECT_NE(Audio::instance().liveLoopOf("water sound.mp3"), 0u);

  h.advance(2.1);
  tapNode(h, h.layer<MainScreen>()->playButton);
  ASSERT_TRUE(h.waitForScene("LevelScreen", 3.0));
  h.advance(0.5);
  h.back();  // stops every effect
  ASSERT_TRUE(h.waitForScene("MainScreen", 3.0));
  // One start from the launch and one from this return, since the back key had stopped the loop.
  EXPECT_EQ(count(h.soundsPlayed(), "water sound.mp3"), 2);
}
