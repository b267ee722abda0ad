// The baby bath's layout and start, its voice-line, effect and expression-sound
// tables, the idle and sad reactions, the saved picture and the back key.
#include <gtest/gtest.h>


#include <algorithm>
#include <string>
#include <vector>

#include "activities/babybath/Phase3_BabyBath.h"
#include "app/globals.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "engine/audio/audio.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

class BabyBathScene : public ::testing::Test {
 protected:
  void SetUp() override {
    h.advance(0.1);
    h.clearEvents();
    bath = testutil::enterScene<Phase3_BabyBath>(h);
    ASSERT_NE(bath, nullptr);
    t0 = h.now();
  }

  void advanceTo(double t) { h.advance(t0 + t - h.now()); }

  /// Sound-start events since `since`.
  std::vector<reef::Event> soundsSince(double since) const {
    std::vector<reef::Event> out;
    for (const reef::Event& e : h.eventsOf("sound"))
      if (e.t + 1e-9 >= since) out.push_back(e);
    return out;
  }
  static std::string nameOf(const reef::Event& e) { return e.field("name") ? e.str("name") : e.str("file"); }

  /// Animations set or queued on a skeleton in [since, until].
  std::vector<reef::Event> animationsOn(const reef::SkeletonNode* s, double since, double until = 1e9) const {
    return testutil::animationEvents(h, s->getJsonFile(), since, until);
  }

  /// Where a child of the mirrored character layer shows on this layer.
  Vec2 onScreen(const reef::Node* child) const {
    return bath->characterLayer->nodeToParentTransform().apply(child->getPosition());
  }

  headless::Harness h;
  Phase3_BabyBath* bath = nullptr;
  double t0 = 0;
};

TEST_F(BabyBathScene, CharacterLayerIsMirrored) {
  struct Case {
    const char* what;
    const reef::Node* node;
    Vec2 screen;
  };
  const Case cases[] = {
      {"baby", bath->baby, {710, -11}},
      {"mother", bath->mermaidFace, {444, 119}},
      {"water", bath->babyWater, {743, 99}},
      {"hand 1_1", bath->momHands[1][1], {456, 350}},
      {"bubble 5", bath->bubbleSprites[5], {576, 44}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.node, nullptr) << c.what;
    const Vec2 p = onScreen(c.node);
    EXPECT_NEAR(p.x, c.screen.x, 0.01) << c.what;
    EXPECT_NEAR(p.y, c.screen.y, 0.01) << c.what;
  }
  EXPECT_FLOAT_EQ(bath->characterLayer->getScaleX(), -1);
  EXPECT_FLOAT_EQ(bath->characterLayer->getScaleY(), 1);
  EXPECT_FLOAT_EQ(bath->mermaidFace->getRotation(), -7);
  EXPECT_FLOAT_EQ(bath->mermaidFace->findSlot("Back_hair_1")->a, 0);
  EXPECT_FLOAT_EQ(bath->mermaidFace->findSlot("Back_hair_3")->a, 0);
}

TEST_F(BabyBathScene, BathEffectsAreInvisibleUntilUsed) {
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(bath->bubbleSprites[n]->getOpacity(), 0) << n;
    EXPECT_EQ(bath->bubbleSprites[n]->getParent(), bath->characterLayer);
  }
  EXPECT_FLOAT_EQ(bath->bubbleBathProgress->getPercentage(), 0);
  for (int n = 1; n <= 11; ++n) EXPECT_FLOAT_EQ(bath->flowerSprites[n]->getScale(), 0) << n;
  EXPECT_EQ(bath->shampooPour->getOpacity(), 0);
  EXPECT_EQ(bath->bowlPour->getOpacity(), 0);
  EXPECT_EQ(bath->shampooFoam->getOpacity(), 0);
  EXPECT_EQ(bath->soapFoam->getOpacity(), 0);
  EXPECT_EQ(bath->shampooFoam->boneName, "Hair");
  EXPECT_EQ(bath->soapFoam->boneName, "Face");
  EXPECT_FALSE(bath->shampooFoam->followRotation);
  EXPECT_FALSE(bath->bathBubbles->isVisible());
  EXPECT_FALSE(bath->toolSprite->isVisible());
  EXPECT_EQ(bath->thinkingBubble->getOpacity(), 0);
  // Only the rest hands are out; every other hand of the mother is hidden.
  for (int set = 1; set <= 8; ++set)
    for (int n = 1; n <= 8; ++n)
      if (bath->momHands[set][n]) {
        EXPECT_EQ(bath->momHands[set][n]->isVisible(), set == 1) << set << "_" << n;
      }
  // Dimmed tools, the bubble bath lit.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(bath->shampooButtons[i]->getOpacity(), 150);
    EXPECT_EQ(bath->soapButtons[i]->getOpacity(), 150);
    EXPECT_EQ(bath->toyButtons[i]->getOpacity(), 150);
  }
  EXPECT_EQ(bath->flowerButton->getOpacity(), 150);
  EXPECT_EQ(bath->waterButton->getOpacity(), 150);
  EXPECT_EQ(bath->bubbleBathButton->getOpacity(), 255);
  EXPECT_EQ(bath->currentTool, BabyTool::BubbleBath);
}

// The first second: touch off until 0.5 s, the greeting and the water
// ambience at 0.5 s with the wish bubble, the running water at 1 s.
TEST_F(BabyBathScene, FirstSecondStartsVoiceBubbleAndAmbientLoops) {
  EXPECT_FALSE(bath->isTouchEnabled());
  advanceTo(0.45);
  EXPECT_FALSE(bath->isTouchEnabled());
  EXPECT_TRUE(soundsSince(t0).empty());
  advanceTo(0.55);
  EXPECT_TRUE(bath->isTouchEnabled());
  advanceTo(1.1);
  const auto sounds = soundsSince(t0);
  std::vector<std::string> names;
  for (const auto& e : sounds) names.push_back(nameOf(e));
  const std::vector<std::string> expected = {"IT'S BATHING TIME FOR YOU .mp3", "Water Ambiance.mp3",
                                             "thinking pop up.mp3", "water pour.mp3"};
  std::vector<std::string> sortedNames = names, sortedExpected = expected;
  std::sort(sortedNames.begin(), sortedNames.end());
  std::sort(sortedExpected.begin(), sortedExpected.end());
  EXPECT_EQ(sortedNames, sortedExpected);
  for (const auto& e : sounds) {
    const std::string n = nameOf(e);
    const bool loops = n == "Water Ambiance.mp3" || n == "water pour.mp3";
    EXPECT_EQ(e.flag("loop"), loops) << n;
    EXPECT_NEAR(e.t - t0, n == "water pour.mp3" ? 1.0 : 0.5, 0.03) << n;
  }
  EXPECT_EQ(bath->thinkingBubble->getTextureFile(), "Phase3_ThinkingPopUp1.png");
  EXPECT_EQ(bath->thinkingBubble->getOpacity(), 255);
  // The keypad comes on with the touch of the offer; the 2 s enabler keeps both on.
  EXPECT_TRUE(bath->isKeypadEnabled());
  advanceTo(2.1);
  EXPECT_TRUE(bath->isTouchEnabled());
  EXPECT_TRUE(bath->isKeypadEnabled());
}

// setAudio: each number's line, and the follow-ups that make a second call
// play a different line.
TEST_F(BabyBathScene, VoiceLinesAndTheirFollowUps) {
  advanceTo(0.6);
  struct Case {
    int no;
    const char* line;  // null: nothing plays
    int next;
  };
  const Case cases[] = {
      {1, "IT'S BATHING TIME FOR YOU .mp3", 1},
      {4, "SOME FRESH FLOWERS FOR YOU .mp3", 5},
      {5, "TIME TO WASH YOUR HAIR .mp3", 5},
      {6, "COOL WATER .mp3", 8},
      {7, "YOUR FAVORITE SOAP .mp3", 7},
      {8, "IT'S SO FRESH .mp3", 8},
      {9, "YOU WILL LOVE THE RATTLE .mp3", 9},
      {10, "HOPE YOU HAD GREAT TIME .mp3", 10},
      {11, "THIS SHAMPOO IS AWESOME .mp3", 11},
      {12, "NICE FREGRENCE OF THE BUBBLE BATH .mp3", 2},
      {3, nullptr, 3},
      {0, nullptr, 0},
      {13, nullptr, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("voice " + std::to_string(c.no));
    const double before = h.now() + 1e-6;
    h.step();
    const unsigned previous = bath->voiceId;
    bath->voiceLineNo = c.no;
    bath->setAudio();
    const auto played = h.soundsPlayed(before);
    EXPECT_EQ(bath->voiceLineNo, c.next);
    if (!c.line) {
      EXPECT_TRUE(played.empty());
      EXPECT_EQ(bath->voiceId, previous);
      continue;
    }
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], c.line);
    EXPECT_EQ(bath->voiceId, reef::Audio::instance().lastEffectId());
  }
  // A new line stops the one still speaking.
  bath->voiceLineNo = 7;
  bath->setAudio();
  const unsigned speaking = bath->voiceId;
  bath->setAudio();
  const auto stops = h.eventsOf("sound_stop");
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(stops.back().num("id"), static_cast<double>(speaking));
}

TEST_F(BabyBathScene, GreetingAfterTheFragranceIsACoinToss) {
  advanceTo(0.6);
  int hey = 0, bathing = 0;
  for (int i = 0; i < 40; ++i) {
    const double before = h.now() + 1e-6;
    h.step();
    bath->voiceLineNo = 2;
    bath->setAudio();
    for (const std::string& s : h.soundsPlayed(before)) {
      if (s == "HEY LITTLE 1 LET ME BATH YOU .mp3") ++hey;
      if (s == "IT'S BATHING TIME FOR YOU .mp3") ++bathing;
    }
    EXPECT_EQ(bath->voiceLineNo, 2);
  }
  EXPECT_EQ(hey + bathing, 40);
  EXPECT_GT(hey, 5);
  EXPECT_GT(bathing, 5);
}

// setSFX: each number's effect; the looping tool effects keep their id for
// stopSFX; number 4 moves on to 5.
TEST_F(BabyBathScene, ToolEffectsByNumber) {
  advanceTo(0.6);
  struct Case {
    int no;
    const char* sound;  // null: nothing plays
    bool loop;
    bool keepsId;
    int next;
  };
  const Case cases[] = {
      {1, "Water Ambiance.mp3", true, false, 1},
      {2, "liquid pour.mp3", false, false, 2},
      {3, "flower sparkle.mp3", false, false, 3},
      {4, "Shampoo pour.mp3", false, false, 5},
      {5, "shampoo rub.mp3", true, true, 5},
      {6, "liquid pour.mp3", true, true, 6},
      {7, "soap rub.mp3", true, true, 7},
      {9, "toy shaker 3.mp3", true, true, 9},
      {8, nullptr, false, false, 8},
      {0, nullptr, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("effect " + std::to_string(c.no));
    const double before = h.now() + 1e-6;
    h.step();
    const unsigned previousLoop = bath->loopSfxId;
    bath->effectNo = c.no;
    bath->setSFX();
    EXPECT_EQ(bath->effectNo, c.next);
    const auto played = soundsSince(before);
    if (!c.sound) {
      EXPECT_TRUE(played.empty());
      continue;
    }
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(nameOf(played[0]), c.sound);
    EXPECT_EQ(played[0].flag("loop"), c.loop);
    if (c.keepsId) {
      EXPECT_EQ(static_cast<double>(bath->loopSfxId), played[0].num("id"));
    } else {
      EXPECT_EQ(bath->loopSfxId, previousLoop);
    }
  }
  // stopSFX ends the looping tool effect, and the next effect stops it first.
  bath->effectNo = 7;
  bath->setSFX();
  const unsigned rub = bath->loopSfxId;
  bath->stopSFX();
  ASSERT_FALSE(h.eventsOf("sound_stop").empty());
  EXPECT_EQ(h.eventsOf("sound_stop").back().num("id"), static_cast<double>(rub));
  bath->effectNo = 9;
  bath->setSFX();
  const unsigned shaker = bath->loopSfxId;
  bath->effectNo = 2;
  bath->setSFX();
  EXPECT_EQ(h.eventsOf("sound_stop").back().num("id"), static_cast<double>(shaker));
}

TEST_F(BabyBathScene, FlowerEffectAddsASparkleBurst) {
  advanceTo(0.6);
  const size_t before = bath->getChildrenCount();
  bath->effectNo = 3;
  bath->setSFX();
  ASSERT_EQ(bath->getChildrenCount(), before + 1);
  auto* burst = dynamic_cast<reef::ParticleSystem*>(bath->getChildren().back());
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->getFile(), "eventPartical1.plist");
  EXPECT_EQ(burst->getPosition(), Vec2(740, 128));
  EXPECT_EQ(burst->getLocalZOrder(), 10000);
  EXPECT_TRUE(burst->isActive());
}

// charExpSound: 1 silent, 2 the mother's sound, 3 the baby's laugh with the
// clap loop; each resets the number.
TEST_F(BabyBathScene, ExpressionSoundsByNumber) {
  advanceTo(0.6);
  struct Case {
    int no;
    std::vector<std::string> sounds;
    int next;
  };
  const Case cases[] = {
      {1, {}, 0},
      {2, {"after any activity.mp3"}, 0},
      {3, {"baby happy.mp3", "CLAP.mp3"}, 0},
      {0, {}, 0},
      {4, {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("expression " + std::to_string(c.no));
    const double before = h.now() + 1e-6;
    h.step();
    bath->expressionSoundNo = c.no;
    bath->charExpSound();
    EXPECT_EQ(h.soundsPlayed(before), c.sounds);
    EXPECT_EQ(bath->expressionSoundNo, c.next);
    if (c.no == 3) {
      const auto played = soundsSince(before);
      EXPECT_TRUE(played.back().flag("loop"));
      EXPECT_EQ(static_cast<double>(bath->clapId), played.back().num("id"));
      bath->clapSoundStop();
      EXPECT_EQ(h.eventsOf("sound_stop").back().num("id"), static_cast<double>(bath->clapId));
    }
  }
}

// The glances and the sad faces: only the mother's make a sound.
TEST_F(BabyBathScene, OnlyTheMothersGlancesAndSadFacesMakeASound) {
  advanceTo(1.2);  // after the start's own sounds
  bath->unschedule(&Phase3_BabyBath::characterEyeBlink);
  bath->unschedule(&Phase3_BabyBath::charSadExp);
  int motherSounds = 0, babyTurns = 0;
  for (int i = 0; i < 60; ++i) {
    const bool sad = i % 2 == 1;
    if (sad)
      bath->charSadExp();
    else
      bath->characterEyeBlink();
    const bool mother = bath->expressionSoundNo == 2;
    ASSERT_TRUE(mother || bath->expressionSoundNo == 1);
    const double before = h.now() + 1e-6;
    h.advance(0.8);
    const auto played = h.soundsPlayed(before);
    const int n = static_cast<int>(std::count(played.begin(), played.end(), "after any activity.mp3"));
    if (mother) {
      motherSounds += n;
    } else {
      ++babyTurns;
      EXPECT_EQ(n, 0) << (sad ? "sad" : "glance") << " " << i;
    }
  }
  EXPECT_GT(babyTurns, 5);
  EXPECT_GT(motherSounds, 5);
}

// A glance queues one look on the chosen character, then blink and idle on both.
TEST_F(BabyBathScene, GlanceQueuesBehindWhatPlays) {
  advanceTo(0.6);
  bath->unschedule(&Phase3_BabyBath::characterEyeBlink);
  const double before = h.now();
  bath->characterEyeBlink();
  const bool mother = bath->expressionSoundNo == 2;
  const auto onBaby = animationsOn(bath->baby, before);
  const auto onMother = animationsOn(bath->mermaidFace, before);
  const auto& chosen = mother ? onMother : onBaby;
  const auto& other = mother ? onBaby : onMother;
  ASSERT_EQ(chosen.size(), 3u);
  ASSERT_EQ(other.size(), 2u);
  for (const auto* list : {&chosen, &other})
    for (const auto& e : *list) EXPECT_EQ(e.str("mode"), "queue");
  EXPECT_EQ(chosen[1].str("name"), "P_3_Idle_EB");
  EXPECT_FALSE(chosen[1].flag("loop"));
  EXPECT_EQ(chosen[2].str("name"), "P_3_Idle");
  EXPECT_TRUE(chosen[2].flag("loop"));
  EXPECT_EQ(other[0].str("name"), "P_3_Idle_EB");
  EXPECT_EQ(other[1].str("name"), "P_3_Idle");
}

// Sad faces start 15 s after the last touch ended; they stop the blinks; a
// touch on nothing restarts them.
TEST_F(BabyBathScene, SadFacesAfterFifteenQuietSeconds) {
  // The blinks tick at 1, 4, 7, ... s; the touch is placed so that the sad
  // face at 15 s after it falls between two ticks.
  advanceTo(2.5);
  h.tap(700, 600);  // nothing there
  const double ended = h.now();
  h.advance(14.8);
  EXPECT_FALSE(bath->sadShown);
  EXPECT_TRUE(bath->isScheduled(&Phase3_BabyBath::characterEyeBlink));
  h.advance(0.4);
  EXPECT_TRUE(bath->sadShown);
  EXPECT_FALSE(bath->isScheduled(&Phase3_BabyBath::characterEyeBlink));
  auto sadWindow = [&](double from, double to) {
    auto b = animationsOn(bath->baby, from, to), m = animationsOn(bath->mermaidFace, from, to);
    EXPECT_TRUE(b.empty() || m.empty()) << "one character at a time";
    return b.empty() ? m : b;
  };
  const auto sad = sadWindow(ended + 14.85, ended + 15.2);
  ASSERT_EQ(sad.size(), 2u);
  EXPECT_EQ(sad[0].str("mode"), "queue");
  EXPECT_FALSE(sad[0].flag("loop"));
  EXPECT_EQ(sad[1].str("name"), "P_3_Idle");
  EXPECT_TRUE(sad[1].flag("loop"));
  // They go on every 3 s while nobody touches, and nothing else is queued.
  h.advance(3.0);
  EXPECT_EQ(sadWindow(ended + 15.2, h.now()).size(), 2u);

  // A touch on nothing: a glance at once and the blinks again.
  const double touched = h.now();
  h.down(700, 600);
  EXPECT_FALSE(bath->sadShown);
  EXPECT_TRUE(bath->isScheduled(&Phase3_BabyBath::characterEyeBlink));
  EXPECT_FALSE(bath->isScheduled(&Phase3_BabyBath::charSadExp));
  EXPECT_EQ(animationsOn(bath->baby, touched).size() + animationsOn(bath->mermaidFace, touched).size(), 5u);
  h.up(700, 600);
  EXPECT_TRUE(bath->isScheduled(&Phase3_BabyBath::charSadExp));
}

// A picked tool: the wanted tool's look on both, blink and idle queued behind.
TEST_F(BabyBathScene, LookAtThePickedTool) {
  struct Case {
    BabyTool tool;
    const char* mother;
    const char* baby;
  };
  const Case cases[] = {
      {BabyTool::BubbleBath, "P_3_Right_Crossdown", "P_3_Right"},
      {BabyTool::Flowers, "P_3_Left_Crossdown", "P_3_Left"},
      {BabyTool::Shampoo, "P_3_Right_Crossdown", "P_3_Right_Crossdown"},
      {BabyTool::Water, "P_3_Cross_Right", "P_3_Right_Crossdown"},
      {BabyTool::Soap, "P_3_Left_Crossdown", "P_3_Left_Crossdown"},
      {BabyTool::WaterAgain, "P_3_Cross_Right", "P_3_Right_Crossdown"},
      {BabyTool::Rattle, "P_3_Right_Crossdown", "P_3_Right_Crossdown"},
  };
  advanceTo(0.6);
  for (const Case& c : cases) {
    SCOPED_TRACE("tool " + std::to_string(number(c.tool)));
    bath->currentTool = c.tool;
    const double before = h.now();
    bath->charAnimation();
    EXPECT_TRUE(bath->isReacting);
    const auto m = animationsOn(bath->mermaidFace, before);
    const auto b = animationsOn(bath->baby, before);
    ASSERT_EQ(m.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(m[0].str("name"), c.mother);
    EXPECT_EQ(m[0].str("mode"), "set");
    EXPECT_EQ(b[0].str("name"), c.baby);
    EXPECT_EQ(b[0].str("mode"), "set");
    EXPECT_EQ(m[2].str("name"), "P_3_Idle");
    EXPECT_EQ(b[1].str("name"), "P_3_Idle_EB");
    // A second look within 1.5 s is dropped.
    h.advance(1.4);
    const double again = h.now();
    bath->charAnimation();
    EXPECT_TRUE(animationsOn(bath->mermaidFace, again).empty());
    h.advance(0.2);
    EXPECT_FALSE(bath->isReacting);
  }
}

// The clap: the baby's laugh and the clap loop 0.5 s in, the loop stopped at
// 1.5 s, the idle back at 3 s.
TEST_F(BabyBathScene, BabyClapsWithLaughAndClapLoop) {
  advanceTo(0.6);
  bath->unschedule(&Phase3_BabyBath::characterEyeBlink);
  const double start = h.now();
  bath->babyCharClapping();
  EXPECT_EQ(bath->baby->currentAnimation(1), "P_3_Clap");
  h.advance(3.1);
  double laugh = -1, clap = -1, clapId = -1, stop = -1, idle = -1;
  for (const auto& e : h.eventsOf("sound")) {
    if (e.t < start) continue;
    if (e.str("name") == "baby happy.mp3") laugh = e.t;
    if (e.str("name") == "CLAP.mp3") {
      clap = e.t;
      clapId = e.num("id");
    }
  }
  for (const auto& e : h.eventsOf("sound_stop"))
    if (e.num("id") == clapId) stop = e.t;
  for (const auto& e : animationsOn(bath->baby, start + 0.1))
    if (e.str("name") == "P_3_Idle" && e.str("mode") == "set") idle = e.t;
  EXPECT_NEAR(laugh - start, 0.5, 0.03);
  EXPECT_NEAR(clap - start, 0.5, 0.03);
  EXPECT_NEAR(stop - start, 1.5, 0.03);
  EXPECT_NEAR(idle - start, 3.0, 0.03);
}

// The saved picture leaves out the pointing hand and the wish bubble, and
// both show again afterwards.
TEST_F(BabyBathScene, SavedPictureHidesHandAndWishBubble) {
  advanceTo(1.2);
  ASSERT_EQ(bath->handSprite->getOpacity(), 255);
  ASSERT_EQ(bath->thinkingBubble->getOpacity(), 255);
  bath->handSprite->stopAllActions();
  bath->handSprite->setPosition(Vec2(600, 300));
  const std::string path = h.dataDir() + "/Image_Save.png";

  ASSERT_TRUE(bath->settingPanel->takePicture());
  reef::Image withPanelRule;
  ASSERT_TRUE(reef::Image::loadPng(path, withPanelRule));
  EXPECT_TRUE(bath->handSprite->isVisible());
  EXPECT_TRUE(bath->thinkingBubble->isVisible());

  // The same scene rendered with the two hidden by hand, and with them shown.
  const reef::Image without =
      testutil::renderWithout(bath, {bath->handSprite, bath->thinkingBubble, bath->settingPanel});
  const reef::Image with = testutil::renderWithout(bath, {bath->settingPanel});
  auto samePixel = [](const reef::Image& a, const reef::Image& b, Vec2 p) {
    const int x = static_cast<int>(p.x), y = 767 - static_cast<int>(p.y);
    const reef::Color4B ca = a.pixel(x, y), cb = b.pixel(x, y);
    return ca.r == cb.r && ca.g == cb.g && ca.b == cb.b;
  };
  for (const reef::Node* n : {static_cast<reef::Node*>(bath->handSprite), static_cast<reef::Node*>(bath->thinkingBubble)}) {
    const Vec2 mid = testutil::centre(n);
    EXPECT_FALSE(samePixel(with, without, mid)) << "the check must be able to see the node";
    EXPECT_TRUE(samePixel(withPanelRule, without, mid));
  }
}

TEST_F(BabyBathScene, BackKeyLeavesForTheLevelSelection) {
  advanceTo(2.1);
  ASSERT_TRUE(bath->isKeypadEnabled());
  testutil::expectBackKeyLeavesForLevels(h, bath);
}

// With no game data at all the bath still builds (its pictures empty
// stand-ins, its skeletons missing), every tool's arrival and the end run on
// those pieces, and the back key works.
TEST(BabyBathWithoutData, EveryStepRunsOnMissingPieces) {
  testutil::EmptyResourceRun run("tidelune-babybath-empty");
  headless::Harness& h = run.harness();
  Phase3_BabyBath* bath = testutil::enterScene<Phase3_BabyBath>(h);
  ASSERT_NE(bath, nullptr);
  EXPECT_EQ(bath->baby, nullptr);
  ASSERT_NE(bath->toolSprite, nullptr);  // an empty stand-in
  EXPECT_EQ(bath->toolSprite->getTexture(), nullptr);
  EXPECT_FALSE(h.eventsOf("asset_missing").empty());
  h.advance(2.1);
  for (BabyTool tool = BabyTool::BubbleBath; tool <= BabyTool::Rattle; tool = after(tool)) {
    SCOPED_TRACE("tool " + std::to_string(number(tool)));
    // No button to pick: carry the wanted tool by hand and bring it in.
    bath->setToolForNextItem(0, tool, false);
    h.step(2);
    ASSERT_TRUE(bath->isTouchEnabled());
    h.down(700, 600);
    bath->selectedKind = 1;
    bool* carrying[8] = {nullptr, &bath->carryingBubbleBath, &bath->carryingFlower, &bath->carryingShampoo,
                         &bath->carryingWater, &bath->carryingSoap, &bath->carryingWater, &bath->carryingToy};
    *carrying[number(tool)] = true;
    h.move(440, 250);
    EXPECT_EQ(bath->currentTool, after(tool));
    h.up(440, 250);
    h.advance(tool == BabyTool::Rattle ? 6.2 : 5.5);
  }
  EXPECT_FALSE(bath->isTouchEnabled());
  // A put-back with nothing to fly home.
  bath->setToolForNextItem(0, BabyTool::Shampoo, false);
  h.step(2);
  h.down(700, 600);
  bath->carryingShampoo = true;
  h.up(700, 600);
  EXPECT_FALSE(bath->carryingShampoo);
  h.advance(1.0);
  h.back();
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

}  // namespace
