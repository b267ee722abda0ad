// Launch, going to the background and coming back, headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/bath/Phase1_SwinmingView.h"
#include "app/app_delegate.h"
#include "app/globals.h"
#include "engine/audio/audio.h"
#include "engine/runtime/director.h"
#include "engine/storage/settings.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using testutil::noLaunch;

// Built with default options, the harness has already launched when its constructor returns, so
// the checks below need no launch() call.
TEST(Launch, SetsTheCanvasMusicAndFirstScene) {
  headless::Harness h;
  reef::Director& director = reef::Director::instance();
  EXPECT_EQ(My_ScreenSize, reef::Size(1024, 768));
  EXPECT_EQ(director.getWinSize(), reef::Size(1024, 768));
  EXPECT_FLOAT_EQ(ratioX(), 1.0f);
  EXPECT_FLOAT_EQ(ratioY(), 1.0f);
  EXPECT_FLOAT_EQ(ratioMean(), 1.0f);
  EXPECT_TRUE(director.hasView());
  EXPECT_FALSE(director.isDisplayStats());
  EXPECT_DOUBLE_EQ(director.getAnimationInterval(), 1.0 / 60);

  const reef::Audio& audio = reef::Audio::instance();
  EXPECT_EQ(audio.currentMusic(), "MAIN SCREEN.mp3");
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.5f);
  const auto music = h.eventsOf("music");
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0].str("name"), "MAIN SCREEN.mp3");
  EXPECT_TRUE(music[0].flag("loop"));

  EXPECT_NE(AppDelegate::instance(), nullptr);
  // The scene name is read only after one frame, unlike the globals and the audio state above,
  // which are already set straight after construction.
  h.step();
  EXPECT_EQ(h.sceneName(), "MainScreen");
  // The first scene comes without a transition.
  EXPECT_EQ(h.runningScene()->getChildrenCount(), 1u);
}

TEST(Launch, StoresScaleRatioOneAndFlushes) {
  headless::Options o = noLaunch();
  headless::Harness h(o);
  // Seeds a value other than 1, so the 1.0 read after launch() can only come from the launch
  // overwriting it.
  reef::Settings::instance().setFloat("Scale_Ratio", 0.25f);
  reef::Settings::instance().flush();
  h.launch();
  EXPECT_FLOAT_EQ(reef::Settings::instance().getFloat("Scale_Ratio"), 1.0f);
  // On disk too: a fresh read of the file has it.
  const std::string path = reef::Settings::instance().path();
  EXPECT_NE(testutil::readFile(path).find("Scale_Ratio"), std::string::npos);
  // The store is emptied before it is reopened, so the value must come from the file. The -1
  // default would show through if the key were not there.
  reef::Settings::instance().clear();
  reef::Settings::instance().open(path);
  EXPECT_FLOAT_EQ(reef::Settings::instance().getFloat("Scale_Ratio", -1), 1.0f);
}

// One row of stored settings and the language id the launch should pick. The two store fields say
// whether a key is written at all, so "not stored" stays distinct from a stored false or 0.
struct LanguageCase {
  const char* name;
  bool storeFlag;
  bool flag;
  bool storeId;
  int id;
  int expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages; it
// has to stay in the same namespace as the struct.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class LaunchLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LaunchLanguage, PicksTheStoredChoiceAndTellsTheHost) {
  const LanguageCase c = GetParam();
  headless::Harness h(noLaunch());
  reef::Settings& settings = reef::Settings::instance();
  if (c.storeFlag) settings.setBool("IsLocalAppLanguage", c.flag);
  if (c.storeId) settings.setInt("MyMultiLanguageID", c.id);
  // No row expects -7, so a launch that left the language alone would fail the next check.
  LanguageID = -7;
  h.launch();
  EXPECT_EQ(LanguageID, c.expected);
  const auto calls = h.hostCalls();
  // An ASSERT rather than an EXPECT, because front() on an empty list is undefined. The
  // has_value() check below guards the dereference in the same way.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().method, "call_multilang");
  ASSERT_TRUE(calls.front().arg.has_value());
  EXPECT_EQ(*calls.front().arg, std::to_string(c.expected));
}

// The stored id counts only when the flag is stored as true; otherwise the result is 10. With the
// flag on and no id the result is 0, and 12 passes through without being held to a range.
INSTANTIATE_TEST_SUITE_P(Settings, LaunchLanguage,
                         ::testing::Values(LanguageCase{"nothing_stored", false, false, false, 0, 10},
                                           LanguageCase{"flag_only", true, true, false, 0, 0},
                                           LanguageCase{"flag_and_3", true, true, true, 3, 3},
                                           LanguageCase{"id_without_flag", false, false, true, 3, 10},
                                           LanguageCase{"flag_false_and_3", true, false, true, 3, 10},
                                           LanguageCase{"flag_and_12", true, true, true, 12, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- background and foreground --------------------------------------------

struct SwitchCase {
  // The two switches are the input; the two volumes are what the audio should report after
  // resuming.
  int musicBG;
  int musicVocal;
  float musicVolume;
  float effectsVolume;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.musicBG << "/" << c.musicVocal; }

class PauseResume : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(PauseResume, SilencesThenRestartsTheMainTrack) {
  const SwitchCase c = GetParam();
  headless::Harness h;
  h.advance(0.5);
  // Set once the launch is over and before the pause. The volumes expected after resume() follow
  // these switches, not the volumes in force before the pause.
  musicBG = c.musicBG;
  musicVocal = c.musicVocal;
  reef::Audio& audio = reef::Audio::instance();
  reef::Director& director = reef::Director::instance();

  h.pause();
  EXPECT_FALSE(director.isAnimating());
  EXPECT_TRUE(audio.isMusicPaused());
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.0f);
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.0f);
  const double pausedAt = h.now();
  h.advance(1.0);  // nothing moves in the background
  EXPECT_DOUBLE_EQ(h.now(), pausedAt);

  // Drops the launch and pause events, so the order and the count below cover the resume alone.
  h.clearEvents();
  h.resume();
  EXPECT_TRUE(director.isAnimating());
  EXPECT_FALSE(audio.isMusicPaused());
  EXPECT_EQ(audio.currentMusic(), "MAIN SCREEN.mp3");
  // Resumed, then stopped and started again from the beginning, looping.
  std::vector<std::string> order;
  // rfind with position 0 is a prefix test: it keeps "music", "music_stop" and "music_resume".
  // Volume events share the prefix but are left out, since only the playback order is checked
  // here.
  for (const reef::Event& e : h.events())
    if (e.event.rfind("music", 0) == 0 && e.event != "music_volume") order.push_back(e.event);
  EXPECT_EQ(order, (std::vector<std::string>{"music_resume", "music_stop", "music"}));
  const auto music = h.eventsOf("music");
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0].str("name"), "MAIN SCREEN.mp3");
  EXPECT_TRUE(music[0].flag("loop"));
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), c.musicVolume);
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), c.effectsVolume);
  h.advance(0.5);
  // The clock runs again after the resume. 0.5 s were advanced, and asking for just over 0.4
  // leaves room for rounding to whole frames.
  EXPECT_GT(h.now(), pausedAt + 0.4);
}

INSTANTIATE_TEST_SUITE_P(Switches, PauseResume,
                         ::testing::Values(SwitchCase{1, 1, 1.0f, 1.0f}, SwitchCase{0, 1, 0.0f, 1.0f},
                                           SwitchCase{1, 0, 1.0f, 0.0f}, SwitchCase{0, 0, 0.0f, 0.0f}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique within the suite; {1, 0} becomes "musicOn_voiceOff".
                           return std::string("music") + (info.param.musicBG ? "On" : "Off") + "_voice" +
                                  (info.param.musicVocal ? "On" : "Off");
                         });

// A plain TEST can share the fixture's name because the parameterised suite is registered as
// "Switches/PauseResume", so the two do not mix fixture classes under one suite name.
TEST(PauseResume, MusicOffRestartsSilentlyAndCanBeTurnedUpLater) {
  headless::Harness h;
  musicBG = 0;
  h.pause();
  h.resume();
  reef::Audio& audio = reef::Audio::instance();
  EXPECT_EQ(audio.currentMusic(), "MAIN SCREEN.mp3");
  EXPECT_FALSE(audio.isMusicPaused());
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.0f);
  // A switch turning the volume up finds the track playing.
  const size_t starts = h.eventsOf("music").size();
  // The number of "music" events must not change: raising the volume may not start the track a
  // second time.
  audio.setBackgroundMusicVolume(1.0f);
  EXPECT_EQ(h.eventsOf("music").size(), starts);
  EXPECT_EQ(audio.currentMusic(), "MAIN SCREEN.mp3");
}

TEST(PauseResume, InsideAnActivityTheMainTrackComesBack) {
  headless::Harness h;
  reef::Director::instance().replaceScene(Phase1_SwinmingView::scene());
  h.step();
  ASSERT_EQ(h.sceneName(), "Phase1_SwinmingView");
  // With a different track playing, the check after the resume tells "the main track is started"
  // apart from "whatever was playing goes on".
  reef::Audio::instance().playBackgroundMusic("SOME OTHER TRACK.mp3", true);
  h.advance(0.5);
  h.pause();
  h.resume();
  EXPECT_EQ(reef::Audio::instance().currentMusic(), "MAIN SCREEN.mp3");
  EXPECT_EQ(h.sceneName(), "Phase1_SwinmingView");
}

TEST(Globals, StartAtTheirInitialValues) {
  // Every global here gets a value unlike its initial one, so a reset that skipped one of them
  // would be caught.
  musicBG = 0;
  musicVocal = 0;
  whichLevel = 5;
  LanguageID = 2;
  ScalePixels = -40;
  IsScaleWithAnimation = true;
  isScroolFirstTime = false;
  isLevelScreen = true;
  My_ScreenSize = reef::Size(3, 4);
  resetGlobals();
  EXPECT_EQ(musicBG, 1);
  EXPECT_EQ(musicVocal, 1);
  EXPECT_EQ(whichLevel, 1);
  EXPECT_EQ(LanguageID, 10);
  EXPECT_FLOAT_EQ(ScalePixels, 100.0f);
  EXPECT_FALSE(IsScaleWithAnimation);
  EXPECT_TRUE(isScroolFirstTime);
  EXPECT_FALSE(isLevelScreen);
  EXPECT_EQ(My_ScreenSize, reef::Size());
}

struct RatioCase {
  reef::Size size;
  float x, y;
};

void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.size.width << "x" << c.size.height; }

class Ratios : public ::testing::TestWithParam<RatioCase> {};

TEST_P(Ratios, FollowTheScreenSize) {
  const RatioCase c = GetParam();
  // No harness is needed, as the ratio functions follow this global directly.
  My_ScreenSize = c.size;
  EXPECT_FLOAT_EQ(ratioX(), c.x);
  EXPECT_FLOAT_EQ(ratioY(), c.y);
  // For 1536x768 the ratios are 1.5 and 1, so the mean is 1.25.
  EXPECT_FLOAT_EQ(ratioMean(), (c.x + c.y) / 2);
  // The size is a process-wide global; without the reset it would leak into whichever test runs
  // next.
  resetGlobals();
}

// The landscape rows divide by 1024 and 768, as in 1536 / 1024 = 1.5. The divisors are not fixed,
// though: widths of 768 and 1024 both give 1 here, and so do heights of 768 and 1024.
INSTANTIATE_TEST_SUITE_P(Sizes, Ratios,
                         ::testing::Values(RatioCase{{1024, 768}, 1, 1}, RatioCase{{2048, 1536}, 2, 2},
                                           RatioCase{{768, 1024}, 1, 1}, RatioCase{{1536, 768}, 1.5f, 1},
                                           RatioCase{{1024, 1024}, 1, 1}),
                         [](const auto& info) {
                           // The cast drops the decimals: std::to_string on a float would give
                           // "1024.000000", and a dot is not allowed in a test name.
                           return std::to_string(int(info.param.size.width)) + "x" +
                                  std::to_string(int(info.param.size.height));
                         });

}  // namespace
