// The loading screen between two activities: caption choice and fitting, the
// filling bar and the hand-over to the activity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "engine/reef.h"
#include "menus/LoadingScreen.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

using namespace reef;

namespace {

using testutil::kActivities;

// Launches with a stored language choice and shows the loading screen.
double showLoading(headless::Harness& h, int language) {
  // The caller must build h with testutil::noLaunch(), because the launch happens here, once the
  // language choice is in place.
  testutil::launchWithLanguage(h, language);
  Director::instance().replaceScene(LoadingScreen::scene());
  // Taken before the step, so the returned time marks the scene change itself and not the frame
  // after it.
  const double t = h.now();
  h.step();
  return t;
}

}  // namespace

struct FitCase {
  const char* name;
  const char* text;
  // True if the text is wider than 350 at font size 100; the test checks this before it relies on
  // it.
  bool shrinks;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class LoadingCaptionFit : public ::testing::TestWithParam<FitCase> {};

// The new size is the old one times 350 over the measured width, with the fraction cut off. A
// caption 800 wide would get 100 * 350 / 800 = 43.75, so 43. Cutting instead of rounding up keeps
// the result from exceeding the limit by calculation.
TEST_P(LoadingCaptionFit, ALongCaptionShrinksToTheWidthAShortOneKeepsItsSize) {
  const FitCase c = GetParam();
  headless::Harness h(testutil::noLaunch());
  Label* label = Label::create(c.text, "GROBOLD", 100);
  ASSERT_NE(label, nullptr);
  const float before = label->getContentSize().width;
  ASSERT_GT(before, 0);
  ASSERT_EQ(before > 350, c.shrinks) << "fixture text of the wrong length";
  LoadingScreen::fitLabelToWidth(label, 350);
  if (c.shrinks) {
    EXPECT_FLOAT_EQ(label->getFontSize(), std::trunc(100 * 350 / before));
    EXPECT_LT(label->getFontSize(), 100);
    // Text need not scale exactly with its font size, so 5 % is allowed: up to 367.5.
    EXPECT_LE(label->getContentSize().width, 350 * 1.05f);
  } else {
    EXPECT_FLOAT_EQ(label->getFontSize(), 100);
  }
  h.step();
}

INSTANTIATE_TEST_SUITE_P(Texts, LoadingCaptionFit,
                         ::testing::Values(FitCase{"Long", "Chargement en cours . . .", true},
                                           FitCase{"VeryLong", "Please wait, the next game is loading . . .", true},
                                           FitCase{"Short", "Go", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CaptionCase {
  int language;
  bool picture;
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << "language " << c.language; }

class LoadingCaptionChoice : public ::testing::TestWithParam<CaptionCase> {};

// The picture and the label both exist in every language and only their visibility differs. The
// font, size and colour checks therefore run on the label even where it is hidden.
TEST_P(LoadingCaptionChoice, LanguagePicksThePictureWithDotsOrTheFittedText) {
  const CaptionCase c = GetParam();
  headless::Harness h(testutil::noLaunch());
  showLoading(h, c.language);
  auto* screen = h.layer<LoadingScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->loadingImage->isVisible(), c.picture);
  EXPECT_EQ(screen->loadingLabel->isVisible(), !c.picture);
  for (Sprite* dot : screen->loadingDots) EXPECT_EQ(dot->isVisible(), c.picture);
  Label* label = screen->loadingLabel;
  EXPECT_EQ(label->getFontName(), "GROBOLD");
  EXPECT_LE(label->getFontSize(), 100);
  EXPECT_LE(label->getContentSize().width, 350 * 1.05f) << "the caption fits its width in every language";
  EXPECT_EQ(label->getColor(), (Color3B{250, 226, 7}));
  EXPECT_FALSE(screen->isKeypadEnabled());
}

// Languages 0, 10 and 48 use the picture with its dots; 1 and 11 use the text.
INSTANTIATE_TEST_SUITE_P(Languages, LoadingCaptionChoice,
                         ::testing::Values(CaptionCase{10, true}, CaptionCase{0, true}, CaptionCase{48, true},
                                           CaptionCase{1, false}, CaptionCase{11, false}),
                         [](const auto& info) { return "Language" + std::to_string(info.param.language); });

class LoadingHandOver : public ::testing::TestWithParam<int> {};

TEST_P(LoadingHandOver, TheActivityOpensWithoutTransitionWhenTheBarIsFull) {
  const int level = GetParam();
  headless::Harness h;
  // Set after the launch and before the scene is made, since this global decides which activity
  // follows.
  whichLevel = level;
  Director::instance().replaceScene(LoadingScreen::scene());
  const double start = h.now();
  h.step();
  ASSERT_EQ(h.sceneName(), "LoadingScreen");
  std::vector<float> percentages;
  // Each pass notes the bar before stepping, so the last entry belongs to the final frame of the
  // loading screen. The limit of 120 frames makes a screen that never hands over fail the check
  // below instead of looping forever.
  for (int frame = 0; frame < 120 && h.sceneName() == "LoadingScreen"; ++frame) {
    percentages.push_back(h.layer<LoadingScreen>()->progressBar->getPercentage());
    h.step();
  }
  ASSERT_EQ(h.sceneName(), kActivities[level]);
  EXPECT_EQ(dynamic_cast<TransitionScene*>(h.runningScene()), nullptr);
  // Also makes the index size() - 2 below valid.
  ASSERT_GE(percentages.size(), 3u);
  EXPECT_FLOAT_EQ(percentages.back(), 100.0f) << "the bar is full when the activity opens";
  // Together with the check above, this means the bar reaches 100 only in the last frame, so the
  // activity does not keep a full bar waiting.
  EXPECT_LT(percentages[percentages.size() - 2], 100.0f);
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
  EXPECT_NEAR(h.now() - start, 1.0, 0.06);

  std::vector<double> ads;
  for (const auto& c : h.hostCalls())
    if (c.method == "showInterstitialAd") ads.push_back(c.t - start);
  // One request only, about halfway through the second that the screen lasts.
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_NEAR(ads[0], 0.5, 0.05);
  const auto sounds = h.soundsPlayed(start);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "water sound.mp3"), sounds.end());
}

INSTANTIATE_TEST_SUITE_P(Levels, LoadingHandOver, ::testing::Range(1, 7));

// Level 0 belongs to no activity: the bar still fills and the ad is still requested, but the
// screen stays.
TEST(LoadingInput, TouchesAndBackKeyDoNothingAndAnUnknownLevelStays) {
  headless::Harness h;
  whichLevel = 0;
  // Host calls made by the launch are counted first, so that the later total shows the ad as the
  // one new call, with none from the tap or the back key.
  const size_t callsBefore = h.hostCalls().size();
  Director::instance().replaceScene(LoadingScreen::scene());
  h.step();
  h.tap(512, 384);
  h.back();
  auto* screen = h.layer<LoadingScreen>();
  // Touch is on and the position is recorded, yet nothing else follows from it.
  EXPECT_TRUE(screen->isTouchEnabled());
  EXPECT_FLOAT_EQ(screen->touchPoint.x, 512);
  EXPECT_FLOAT_EQ(screen->touchPoint.y, 384);
  // Twice the usual 1 s, so a late hand-over would show.
  h.advance(2.0);
  EXPECT_EQ(h.sceneName(), "LoadingScreen");
  const auto calls = h.hostCalls();
  ASSERT_EQ(calls.size(), callsBefore + 1);
  EXPECT_EQ(calls.back().method, "showInterstitialAd");
  EXPECT_FLOAT_EQ(screen->progressBar->getPercentage(), 100);
}
