// Activity 1: the mermaid's reactions, her idle and sad timers, the voice-line
// table with its jumps, praise, the thought bubble and the icon pulse. Times
// are seconds since the scene entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "activities/bath/Phase1_SwinmingView.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

// Both name sets are disjoint, so a queued expression's name alone tells her mood. The timer tests
// check only membership, so whichever expression of the right mood is chosen passes.
const std::set<std::string> kIdleNames = {"P_1_Idle",   "P_1_Left", "P_1_Right",
                                          "P_1_Idle_2", "P_1_Down", "P_1_Idle_EB"};
const std::set<std::string> kSadNames = {"P_1_Sad_EB", "P_1_Down_Sad", "P_1_Left_Sad", "P_1_Sad"};
// Matched as whole strings, including the space before the extension; a changed file name would
// make the praise counts drop to zero.
const std::set<std::string> kPraises = {"BEAUTIFUL .mp3", "SO FRESH .mp3", "LOVLY FREGRENCDE .mp3"};
const Vec2 kNowhere(520, 640);  // no tool, icon or knob

using testutil::count;

// One logged animation, with its time already converted to scene seconds rather than harness time.
struct Anim {
  double t;
  std::string name, mode;
  bool loop;
};

// Each test gets its own harness and a freshly entered scene. Helpers read the harness's event log
// afterwards, so a test can advance far ahead first and then examine any earlier time window.
class BathReactions : public ::testing::Test {
 protected:
  void SetUp() override {
    bath = testutil::enterScene<Phase1_SwinmingView>(h);
    // A fatal failure here makes gtest skip the test body, so the tests use the scene pointer
    // without checking it again.
    ASSERT_NE(bath, nullptr);
    start = h.now();
  }

  double t() const { return h.now() - start; }
  // The target is an absolute scene time, not a duration, so it must not lie before t(); otherwise
  // the harness would be given a negative amount.
  void advanceTo(double sceneTime) { h.advance(sceneTime - t()); }

  /// Mermaid animations set or queued since a scene time.
  std::vector<Anim> animations(double since) const {
    std::vector<Anim> out;
    // The log keeps harness time: start is added for the query and taken off again for each
    // result.
    for (const reef::Event& e : testutil::animationEvents(h, "Mermaid_Face.json", start + since))
      out.push_back({e.t - start, e.str("name"), e.str("mode"), e.flag("loop")});
    return out;
  }
  // Leaves out queued follow-ups, so an empty result means that no reaction interrupted the
  // current animation.
  std::vector<std::string> setNames(double since) const {
    std::vector<std::string> out;
    for (const Anim& a : animations(since))
      if (a.mode == "set") out.push_back(a.name);
    return out;
  }
  /// Scene times (to a frame) at which expressions were queued, with the
  /// expression of each time (the entry before the trailing "P_1_Idle").
  std::map<long, std::string> expressionsBetween(double from, double to) const {
    // Rounding to sixtieths of a second puts an expression and the idle queued right behind it
    // under one key, and absorbs floating-point noise: 3.9999 s and 4.0 s both become frame 240.
    std::map<long, std::vector<std::string>> byFrame;
    for (const Anim& a : animations(from))
      if (a.mode == "queue" && a.t < to) byFrame[std::lround(a.t * 60)].push_back(a.name);
    std::map<long, std::string> out;
    // No list is empty, because an entry is created only by the statement that also pushes a name
    // into it. The front is the expression, as the trailing idle is queued after it.
    for (auto& [frame, names] : byFrame) out[frame] = names.front();
    return out;
  }
  // The map is ordered by frame, so the times come out ascending, as expectTimes needs. Dividing
  // by 60.0 rather than 60 keeps the fractions.
  static std::vector<double> times(const std::map<long, std::string>& m) {
    std::vector<double> out;
    for (const auto& [frame, name] : m) out.push_back(frame / 60.0);
    return out;
  }

  headless::Harness h;
  Phase1_SwinmingView* bath = nullptr;
  double start = 0;
};

void expectTimes(const std::vector<double>& got, const std::vector<double>& want) {
  // The size check returns from this helper only, not from the calling test, and keeps the loop
  // from reading past the end of the expected list. On a mismatch it prints the first time found,
  // or -1 if there was none.
  ASSERT_EQ(got.size(), want.size()) << "first " << (got.empty() ? -1 : got.front());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.05) << "entry " << i;
}

// ---------------------------------------------------------------------------
// Voice lines.

TEST_F(BathReactions, SetAudioPlaysTheLineOfVoiceNoAndMovesOn) {
  advanceTo(0.5);  // after the opening line
  // The last member is the voiceNo expected after one call. Only 6 and 7 move on, to 9 and 8; the
  // other entries keep their number.
  struct Line {
    int voiceNo;
    const char* file;
    int next;
  } const lines[] = {
      {1, "TIME TO BATH NOW.mp3", 1},
      {2, "WOW CLEAN WATER .mp3", 2},
      {3, "LOVLY BUBBLE BATH .mp3", 3},
      {4, "IT'S SHAMPOO TIME .mp3", 4},
      {5, "WONDERFUL SHAMPOO .mp3", 5},
      {6, "COOL SHOWER .mp3", 9},
      {7, "LOVLY SOAP .mp3", 8},
      {8, "SHOWER AGAIN.mp3", 8},
      {9, "TIME TO WIPE THE BODY .mp3", 9},
      {10, "FEELING FRESH NOW .mp3", 10},
      {11, "HAD FUN IN THE BATH .mp3", 11},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.voiceNo);
    // Read before the call, since setAudio stores the new line's id over it.
    const unsigned previous = bath->voiceEffectId;
    const double now = h.now();
    bath->voiceNo = l.voiceNo;
    bath->setAudio();
    h.step();
    // Compares the whole list, so a second sound in the same step would fail too.
    EXPECT_EQ(h.soundsPlayed(now), std::vector<std::string>{l.file});
    EXPECT_EQ(bath->voiceNo, l.next);
    EXPECT_NE(bath->voiceEffectId, previous);
    bool stopped = false;
    // The small tolerance lets in a stop logged at the very moment of the call, before the step.
    for (const reef::Event& e : h.eventsOf("sound_stop"))
      if (e.t + 1e-9 >= now && static_cast<unsigned>(e.num("id")) == previous) stopped = true;
    EXPECT_TRUE(stopped) << "the line before is cut";
  }
}

TEST_F(BathReactions, ShowerAndSoapLinesLeadToTheirFollowUps) {
  advanceTo(0.5);
  struct Chain {
    int voiceNo;
    std::vector<std::string> heard;  // three runs of setAudio in a row
  } const chains[] = {
      {6, {"COOL SHOWER .mp3", "TIME TO WIPE THE BODY .mp3", "TIME TO WIPE THE BODY .mp3"}},
      {7, {"LOVLY SOAP .mp3", "SHOWER AGAIN.mp3", "SHOWER AGAIN.mp3"}},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.voiceNo);
    const double now = h.now();
    bath->voiceNo = c.voiceNo;
    // voiceNo is set once and each call continues from what the last one left: 6 plays the shower
    // line and leaves 9, then 9 plays the wiping line twice because it stays at 9.
    for (int k = 0; k < 3; ++k) bath->setAudio();
    h.step();
    EXPECT_EQ(h.soundsPlayed(now), c.heard);
  }
}

TEST_F(BathReactions, SetAudioOutsideTheTableOnlyStopsTheVoice) {
  advanceTo(0.5);
  // 0 and 12 are the numbers just outside the table's 1 to 11, and -3 covers negatives. The number
  // must also be left as it was.
  for (int voiceNo : {0, 12, -3}) {
    SCOPED_TRACE(voiceNo);
    // Starts a known line first, so that there is an id whose stop can be looked for.
    bath->voiceNo = 2;
    bath->setAudio();
    const unsigned playing = bath->voiceEffectId;
    const double now = h.now();
    // Moves the clock past now, so the stop caused by the second call is later than now and is
    // told apart from one caused by the first.
    h.step();
    bath->voiceNo = voiceNo;
    bath->setAudio();
    h.step();
    EXPECT_TRUE(h.soundsPlayed(now + 0.001).empty());
    EXPECT_EQ(bath->voiceNo, voiceNo);
    bool stopped = false;
    for (const reef::Event& e : h.eventsOf("sound_stop"))
      if (e.t > now && static_cast<unsigned>(e.num("id")) == playing) stopped = true;
    EXPECT_TRUE(stopped);
  }
}

TEST_F(BathReactions, PraiseCutsTheVoiceAndWaitsTwoSecondsBeforeTheNext) {
  advanceTo(0.5);
  bath->voiceNo = 3;
  bath->setAudio();
  const unsigned line = bath->voiceEffectId;
  const double now = h.now();
  bath->appreaciation();
  h.advance(1.9);
  bath->appreaciation();  // still within 2 s: nothing
  h.step();
  // The voice line started at the same moment as the first praise, so the list must be filtered
  // before counting.
  std::vector<std::string> praises;
  for (const std::string& s : h.soundsPlayed(now))
    if (kPraises.count(s)) praises.push_back(s);
  EXPECT_EQ(praises.size(), 1u);
  bool cut = false;
  for (const reef::Event& e : h.eventsOf("sound_stop"))
    if (e.t + 1e-9 >= now && static_cast<unsigned>(e.num("id")) == line) cut = true;
  EXPECT_TRUE(cut);

  // Together with the 1.9 s and the step before it, this passes the 2 s limit counted from the
  // first praise. The refused call must not have restarted the wait.
  h.advance(0.2);
  const double later = h.now();
  bath->appreaciation();
  h.step();
  size_t again = 0;
  for (const std::string& s : h.soundsPlayed(later)) again += kPraises.count(s);
  EXPECT_EQ(again, 1u);
}

// ---------------------------------------------------------------------------
// Reactions.

TEST_F(BathReactions, PickReactionDependsOnTheStep) {
  advanceTo(0.5);
  struct Case {
    BathStep step;
    const char* set;  // nullptr: no new animation
  } const cases[] = {
      {BathStep::Tap, "P_1_Left"},        {BathStep::Spray, "P_1_Cross_Right"},
      {BathStep::Decorations, nullptr},   {BathStep::Shampoo, "P_1_Left"},
      {BathStep::FirstShower, "P_1_Up"},  {BathStep::Soap, "P_1_Left"},
      {BathStep::SecondShower, "P_1_Up"}, {BathStep::Towel, "P_1_Down"},
      {BathStep::Done, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(number(c.step));
    // Reactions lock each other out for 1.5 s, so a shorter gap would make the next case fail for
    // the wrong reason.
    h.advance(1.6);  // past the previous reaction
    const double now = t();
    bath->bathStep = c.step;
    bath->charAnimation();
    h.step();
    EXPECT_EQ(setNames(now), c.set ? std::vector<std::string>{c.set} : std::vector<std::string>{});
    const std::vector<Anim> all = animations(now);
    // Also covers the steps without a new animation: they must still queue the looping idle. The
    // check comes first because back() on an empty vector is undefined.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().name, "P_1_Idle");
    EXPECT_EQ(all.back().mode, "queue");
    EXPECT_TRUE(all.back().loop);
  }
  // A pending look-down replaces the step's animation once.
  h.advance(1.6);
  // Shampoo normally gives P_1_Left, so P_1_Down can come only from the flag. The second call must
  // give P_1_Left again, which shows the flag is used up.
  bath->bathStep = BathStep::Shampoo;
  bath->playDownNext = true;
  double now = t();
  bath->charAnimation();
  h.step();
  EXPECT_EQ(setNames(now), std::vector<std::string>{"P_1_Down"});
  EXPECT_FALSE(bath->playDownNext);
  h.advance(1.6);
  now = t();
  bath->charAnimation();
  h.step();
  EXPECT_EQ(setNames(now), std::vector<std::string>{"P_1_Left"});
}

// Both kinds of reaction share one lock, and a refused call neither plays the happy sound nor
// extends the lock.
TEST_F(BathReactions, ASecondReactionWithinOneAndAHalfSecondsDoesNothing) {
  advanceTo(0.5);
  const double first = t();
  bath->charAnimation();
  h.advance(1.0);
  bath->charAnimation();
  bath->charHappy();
  h.step();
  EXPECT_EQ(setNames(first), std::vector<std::string>{"P_1_Left"});
  EXPECT_EQ(count(h.soundsPlayed(start + first), "after any activity.mp3"), 0u);

  // Just past 1.5 s from the first reaction but only about 0.55 s after the refused calls, so this
  // would fail if those had restarted the lock.
  advanceTo(first + 1.55);
  const double happy = t();
  bath->charHappy();
  h.step();
  EXPECT_EQ(setNames(happy), std::vector<std::string>{"P_1_Happy"});
  std::vector<std::string> queued;
  for (const Anim& a : animations(happy))
    if (a.mode == "queue") queued.push_back(a.name);
  EXPECT_EQ(queued, (std::vector<std::string>{"P_1_Idle_EB", "P_1_Idle"}));
  EXPECT_EQ(count(h.soundsPlayed(start + happy), "after any activity.mp3"), 1u);
  // And the happy reaction blocks the next one in turn.
  h.advance(1.0);
  const double blocked = t();
  bath->charAnimation();
  h.step();
  EXPECT_TRUE(setNames(blocked).empty());
}

// ---------------------------------------------------------------------------
// Idle and sad timers.

TEST_F(BathReactions, LeftAloneSheBlinksEveryThreeSecondsAndTurnsSadAtFifteen) {
  advanceTo(24.5);
  // The cut at 14.9 s falls between the last idle expression at 13 s and the first sad one at 15
  // s.
  const std::map<long, std::string> idle = expressionsBetween(0.5, 14.9);
  expectTimes(times(idle), {1, 4, 7, 10, 13});
  for (const auto& [frame, name] : idle) EXPECT_TRUE(kIdleNames.count(name)) << name;

  const std::map<long, std::string> sad = expressionsBetween(14.9, 24.5);
  expectTimes(times(sad), {15, 18, 21, 24});
  for (const auto& [frame, name] : sad) EXPECT_TRUE(kSadNames.count(name)) << name;
  EXPECT_TRUE(bath->isSad);
}

TEST_F(BathReactions, ATouchLiftsTheSadMoodUntilTwentySecondsAfterTheLift) {
  advanceTo(15.5);
  ASSERT_TRUE(bath->isSad);
  const double touch = t();
  h.down(kNowhere.x, kNowhere.y);
  EXPECT_FALSE(bath->isSad);
  // An idle expression at once.
  const std::map<long, std::string> now = expressionsBetween(touch, touch + 0.1);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_TRUE(kIdleNames.count(now.begin()->second));

  // The 8 s hold separates the two clocks: idle expressions count from the touch, the sad mood
  // from the lift.
  advanceTo(touch + 8);  // finger still down: no sad expression
  const double lift = t();
  h.up(kNowhere.x, kNowhere.y);
  advanceTo(lift + 25.5);

  // Idle every 5 s after the touch, until the sad mood returns 20 s after the
  // lift; then sad every 5 s.
  const std::map<long, std::string> idle = expressionsBetween(touch + 0.1, lift + 19.9);
  // The lift does not disturb the five-second rhythm. With a touch at 15.5 s, idles come at 20.5,
  // 25.5, 30.5, 35.5 and 40.5 s; the lift at 23.5 s brings the sad face at 43.5 s.
  expectTimes(times(idle), {touch + 5, touch + 10, touch + 15, touch + 20, touch + 25});
  for (const auto& [frame, name] : idle) EXPECT_TRUE(kIdleNames.count(name)) << name;
  const std::map<long, std::string> sad = expressionsBetween(lift + 19.9, lift + 25.5);
  expectTimes(times(sad), {lift + 20, lift + 25});
  for (const auto& [frame, name] : sad) EXPECT_TRUE(kSadNames.count(name)) << name;
}

// The shampoo and the soap finish while the finger is still rubbing: touch
// goes off under it, so the bath does not hear its lift. The sad face still
// waits for that lift: none while the finger stays down, then 20 s after it.
struct FinishCase {
  const char* label;
  BathStep step;                                   ///< The tool's step.
  // A pointer to a member array, so the parameter table can name the icons before any scene
  // exists; bath->*c.icons then picks that array in the running scene.
  reef::Sprite* (Phase1_SwinmingView::*icons)[3];  ///< Its icons.
  int area;                                       ///< The first icon's area.
  Vec2 rub;                                       ///< Where the tool works.
};
// gtest finds this through the argument's namespace and uses it to show the label in messages
// instead of raw bytes.
void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.label; }

// BathReactions already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BathStepEndsUnderTheFinger : public BathReactions, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(BathStepEndsUnderTheFinger, SadFaceTwentySecondsAfterTheFingerLifts) {
  const FinishCase& c = GetParam();
  ASSERT_TRUE(testutil::stepUntil(h, [&] { return bath->isTouchEnabled(); }, 6));
  advanceTo(2);  // the tool panels are in
  bath->bathStep = c.step;
  // Setting the step directly skips the play that leads up to it, so the icons are made opaque by
  // hand before the area is required to be live.
  for (reef::Sprite* icon : bath->*c.icons) icon->setOpacity(255);
  const AreaTable areas = bath->areaTable();
  ASSERT_TRUE(areas.isLive(c.area));
  const reef::Rect icon = areas.area(c.area).rect;
  // The area's rectangle is in the scene's own coordinates, while the harness is given world
  // coordinates.
  const Vec2 at = bath->convertToWorldSpace(Vec2(icon.midX(), icon.midY()));
  h.down(at.x, at.y);
  // Repeats the move until the step changes; the limit of 400 keeps a step that never finishes
  // from hanging the test.
  for (int moves = 0; moves < 400 && bath->bathStep == c.step; ++moves) h.move(c.rub.x, c.rub.y);
  ASSERT_EQ(bath->bathStep, after(c.step)) << "the step did not finish";
  const double done = t();

  // Longer than the 20 s wait, so a timer wrongly started at the end of the step would show a sad
  // face here.
  advanceTo(done + 30);  // the finger stays on the glass
  const std::map<long, std::string> held = expressionsBetween(done, done + 30);
  for (const auto& [frame, name] : held) EXPECT_FALSE(kSadNames.count(name)) << name << " at " << frame / 60.0;
  EXPECT_FALSE(bath->isSad);
  h.up(c.rub.x, c.rub.y);  // the lift that the bath no longer hears
  const double lift = t();

  advanceTo(lift + 25.5);
  const std::map<long, std::string> quiet = expressionsBetween(lift, lift + 19.9);
  for (const auto& [frame, name] : quiet) EXPECT_FALSE(kSadNames.count(name)) << name << " at " << frame / 60.0;
  const std::map<long, std::string> sad = expressionsBetween(lift + 19.9, lift + 25.5);
  expectTimes(times(sad), {lift + 20, lift + 25});
  for (const auto& [frame, name] : sad) EXPECT_TRUE(kSadNames.count(name)) << name;
  EXPECT_TRUE(bath->isSad);
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Tools, BathStepEndsUnderTheFinger,
                         ::testing::Values(FinishCase{"shampoo", BathStep::Shampoo,
                                                      &Phase1_SwinmingView::shampooIcons,
                                                      Phase1_SwinmingView::kShampooIcon, Vec2(790, 470)},
                                           FinishCase{"soap", BathStep::Soap, &Phase1_SwinmingView::soapIcons,
                                                      Phase1_SwinmingView::kSoapIcon, Vec2(450, 150)}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BathReactions, AfterAReactionIdleExpressionsComeEveryFiveSeconds) {
  advanceTo(2.0);
  bath->charAnimation();
  advanceTo(14.5);
  // The reaction's own set/queue at 2 s aside, expressions at 3, 8 and 13.
  std::map<long, std::string> idle = expressionsBetween(2.1, 14.5);
  // Undisturbed, the expressions would come at 4, 7, 10 and 13 s. The reaction at 2 s moves the
  // next one to 3 s, one second after it, and widens the gap to five.
  expectTimes(times(idle), {3, 8, 13});
}

// ---------------------------------------------------------------------------
// Thought bubble and icon pulse.

TEST_F(BathReactions, ThoughtBubbleNamesTheNextTool) {
  advanceTo(0.5);
  struct Case {
    BathStep step;
    const char* picture;
  } const cases[] = {
      {BathStep::Spray, "Phase1_ThinkingPopUp1.png"},
      {BathStep::Decorations, "Phase1_ThinkingPopUp2.png"},
      {BathStep::Shampoo, "Phase1_ThinkingPopUp3.png"},
      {BathStep::FirstShower, "Phase1_ThinkingPopUp3.png"},  // keeps the picture it has
      {BathStep::Soap, "Phase1_ThinkingPopUp4.png"},
      {BathStep::Towel, "Phase1_ThinkingPopUp5.png"},
      {BathStep::Done, "Phase1_ThinkingPopUp5.png"},
  };
  // The order of the cases matters: FirstShower and Done expect the picture left by the case
  // before them.
  for (const Case& c : cases) {
    SCOPED_TRACE(number(c.step));
    // Hidden again each round, so full opacity can come only from this round's call.
    bath->thoughtSprite->setOpacity(0);
    bath->bathStep = c.step;
    const double now = h.now();
    bath->thinkingBubble();
    h.advance(0.55);
    EXPECT_EQ(bath->thoughtSprite->getTextureFile(), c.picture);
    EXPECT_EQ(bath->thoughtSprite->getOpacity(), 255);
    EXPECT_EQ(count(h.soundsPlayed(now), "thinking pop up.mp3"), 1u);
  }
}

TEST_F(BathReactions, IconPulseFollowsTheStep) {
  advanceTo(1.5);  // panels in place
  struct Case {
    BathStep step;
    // Points at the scene's own icon array, so the loop below can recognise the family by
    // comparing addresses.
    reef::Sprite* const* icons;  // nullptr: nothing pulses
  } const cases[] = {
      {BathStep::Tap, nullptr},
      {BathStep::Spray, bath->sprayIcons},
      {BathStep::Decorations, bath->decorIcons},
      {BathStep::Shampoo, bath->shampooIcons},
      {BathStep::FirstShower, nullptr},
      {BathStep::Soap, bath->soapIcons},
      {BathStep::SecondShower, nullptr},
      {BathStep::Towel, bath->towelIcons},
      {BathStep::Done, nullptr},
  };
  reef::Sprite* const* families[] = {bath->sprayIcons, bath->decorIcons, bath->shampooIcons, bath->soapIcons,
                                     bath->towelIcons};
  for (const Case& c : cases) {
    SCOPED_TRACE(number(c.step));
    bath->bathStep = c.step;
    bath->zoomInZoomOut();
    // Looks in the middle of the pulse, while the icon is below 0.9 of its width.
    h.advance(0.15);
    int shrunk = 0, shrunkInFamily = 0;
    for (reef::Sprite* const* f : families)
      for (int i = 0; i < 3; ++i)
        if (f[i]->getScaleX() < 0.9f) {
          ++shrunk;
          if (f == c.icons) ++shrunkInFamily;
        }
    // One shrunken icon over all families, and that one in the step's own family, rules out a
    // pulse anywhere else. Which of the three icons it is stays open.
    EXPECT_EQ(shrunk, c.icons ? 1 : 0);
    EXPECT_EQ(shrunkInFamily, c.icons ? 1 : 0);
    // Without this wait, an icon still shrunken from this case would be counted in the next.
    h.advance(0.2);  // back to full size
  }
}

}  // namespace
