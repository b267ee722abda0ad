// The settings panel inside a small test activity: layout per corner, the
// fold-out and its enabling delays, the switches, leaving for the level
// selection or a neighbouring activity, and the saved picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/scene_base.h"
#include "components/SettingPanel.h"
#include "engine/reef.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

using namespace reef;

namespace {

// Drives a SettingPanel with simulated taps and clock in the headless harness, then reads back
// node positions, global switches, logged events and scene names. PanelStage builds the scene,
// adds the panel on top of a PanelTestActivity and runs one frame; the tests tap through it and
// advance time past slides and enabling delays. Panel and tests share the globals musicBG,
// musicVocal and whichLevel, so a test sets them after its harness exists. Sounds are counted from
// a time noted before the tap. Parameterised suites cover corners, switches and neighbours, and
// the picture tests compare pixels of plain coloured nodes.
constexpr Color4B kRed{200, 40, 40, 255};
constexpr Color4B kGreen{40, 200, 40, 255};
constexpr Color4B kBlue{40, 40, 200, 255};
constexpr Color4B kYellow{230, 220, 30, 255};

// Makes a sprite of one flat colour, so a single sampled pixel tells which node was drawn there.
Sprite* solid(int w, int h, Color4B c) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, c);
  RefPtr<Texture> texture = Texture::createWithImage(image);
  texture->release();  // createWithImage hands over one count; the RefPtr and the sprite hold it now
  return Sprite::createWithTexture(texture.get());
}

// Allows a difference of up to 7 per channel and ignores alpha. The test colours lie much further
// apart: red and yellow differ by 180 in green.
bool sameColour(Color4B a, Color4B b) {
  return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

}  // namespace

// An activity with a red background, a hand and two bubbles that the picture
// must leave out (one of them already hidden), a yellow marker it must keep,
// and a repeating timer that leaving must cancel.
class PanelTestActivity : public ActivityLayer {
 public:
  static PanelTestActivity* create() { return createLayer<PanelTestActivity>(); }
  bool init() override {
    if (!ActivityLayer::init()) return false;
    // Covers the whole 1024 x 768 area, so wherever another node is left out of the picture its
    // pixels come out red.
    background = solid(1024, 768, kRed);
    background->setPosition(Vec2(512, 384));
    addChild(background, 0);
    marker = solid(40, 40, kYellow);
    marker->setPosition(Vec2(300, 300));
    addChild(marker, 5);
    hand = solid(60, 60, kGreen);
    hand->setPosition(Vec2(600, 400));
    addChild(hand, 6);
    bubble = solid(60, 60, kBlue);
    bubble->setPosition(Vec2(800, 200));
    addChild(bubble, 6);
    hiddenBubble = solid(60, 60, kBlue);
    hiddenBubble->setPosition(Vec2(850, 500));
    // Hidden from the start, so the picture test can tell restoring the earlier visibility from
    // simply showing every listed node again.
    hiddenBubble->setVisible(false);
    addChild(hiddenBubble, 6);
    // Ten ticks a second; a count that stands still over half a second shows that the timer was
    // cancelled.
    schedule(&PanelTestActivity::tick, 0.1f, kRepeatForever, 0.0f);
    return true;
  }
  // Lists the hidden bubble too, so whoever hides these nodes has to remember which of them were
  // visible.
  std::vector<Node*> nodesHiddenInPicture() override { return {hand, bubble, hiddenBubble}; }
  void tick(float) { ++ticks; }

  Sprite *background = nullptr, *marker = nullptr, *hand = nullptr, *bubble = nullptr, *hiddenBubble = nullptr;
  int ticks = 0;
};

namespace {

struct PanelStage {
  // Declared first, so the harness exists before the constructor body creates nodes and is
  // destroyed after the other members.
  headless::Harness h{testutil::noLaunch()};
  // Plain pointers that keep nothing alive: they are good only while the scene still holds the
  // nodes.
  PanelTestActivity* activity = nullptr;
  SettingPanel* panel = nullptr;

  explicit PanelStage(bool hasPrevious = true, bool hasNext = true, int corner = 0) {
    Scene* scene = Scene::create();
    activity = PanelTestActivity::create();
    scene->addChild(activity);
    panel = SettingPanel::create();
    panel->setSettingPanel(hasPrevious, hasNext, corner);
    // Order 100 puts the panel above the activity's own nodes, which go up to 6.
    activity->addChild(panel, 100);
    Director::instance().runWithScene(scene);
    h.step();
  }

  void tapItem(const Node* item) { testutil::tapNode(h, item); }
  // Used with 1 to 5: 1 opens and closes the panel, 2 goes to the level selection, 3 switches
  // music, 4 switches voice, 5 saves the picture.
  MenuItemImage* button(int i) const { return panel->panelButtons[i]; }
  // Take t before the tap, or the click of that tap can fall outside the count.
  int clicksSince(double t) const {
    return static_cast<int>(testutil::count(h.soundsPlayed(t), "Other button.mp3"));
  }
  // True only if buttons 2 to 5 are all in the expected state. With a mix both
  // buttonsEnabled(true) and buttonsEnabled(false) are false, so one is not the negation of the
  // other. Button 1 is left out because it stays usable while the panel is closed.
  bool buttonsEnabled(bool expected) const {
    for (int i = 2; i <= 5; ++i)
      if (button(i)->isEnabled() != expected) return false;
    return true;
  }
};

using testutil::hostCallsOf;

}  // namespace

// --- layout -----------------------------------------------------------------

struct LayoutCase {
  // At least one of the two must be true: the layout test treats everything without a previous
  // button as the case with next alone.
  bool previous, next;
  int corner;
};
// GoogleTest finds this overload by argument type and uses it to show the parameter in readable
// form when a case fails.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << (c.previous ? "previous " : "") << (c.next ? "next " : "") << "corner " << c.corner;
}

class PanelLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PanelLayout, ButtonsStartStackedAndNeighboursSitByTheCorner) {
  const LayoutCase c = GetParam();
  PanelStage s(c.previous, c.next, c.corner);
  // Corners 0 and 1 start at the left, 2 and 3 at the right. Within each pair the fold-out
  // differs: 0 and 2 open downwards, 1 opens to the right and 3 to the left.
  const Vec2 home = (c.corner <= 1) ? Vec2(50, 713) : Vec2(959, 713);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_NE(s.button(i), nullptr);
    EXPECT_EQ(s.button(i)->getPosition(), home) << "button " << i;
    EXPECT_EQ(s.button(i)->getTag(), 999 + i);
    // Buttons 3 and 4 carry the "_1" image only while their switches are on, which is how a fresh
    // harness starts.
    EXPECT_EQ(s.button(i)->getNormalImage()->getTextureFile(), "Setting_" + std::to_string(i) + "_1.png");
  }
  EXPECT_TRUE(s.buttonsEnabled(false));
  EXPECT_TRUE(s.button(1)->isEnabled());
  EXPECT_FALSE(s.panel->isOpen);
  EXPECT_EQ(s.panel->hasNextButton, c.next);
  EXPECT_EQ(s.panel->previousButton != nullptr, c.previous);
  EXPECT_EQ(s.panel->nextButton != nullptr, c.next);

  // Drawing order: 2, 3, 4, 5, 1, previous, next.
  const auto& items = s.panel->panelMenu->getChildren();
  // Button 1 follows 2 to 5, so it lies on top while all five share one spot.
  std::vector<int> tags;
  for (Node* n : items) tags.push_back(n->getTag());
  std::vector<int> expectedTags = {1001, 1002, 1003, 1004, 1000};
  if (c.previous) expectedTags.push_back(1005);
  if (c.next) expectedTags.push_back(1006);
  EXPECT_EQ(tags, expectedTags);

  const float x1 = home.x, y1 = home.y, w = s.button(1)->getBoundingBox().size.width;
  Vec2 previousAt, nextAt;
  if (c.previous && !c.next) {
    // Indexed by corner. With a width of 80, corner 0 gives (50 + 80 + 10, 713) = (140, 713) and
    // corner 1 gives (50, 713 - 80 - 28) = (50, 605).
    const Vec2 table[4] = {{x1 + w + 10, y1}, {x1, y1 - w - 28}, {50, y1}, {50, y1}};
    previousAt = table[c.corner];
  } else if (c.previous && c.next) {
    // With both neighbours present, corner 0 loses the gap of 10: a width of 80 gives x = 130
    // instead of 140.
    const Vec2 prev[4] = {{x1 + w, y1}, {x1, y1 - w - 28}, {50, y1}, {50, y1}};
    // Corners 2 and 3 differ from the table for next alone. With a width of 80, corner 2 has x =
    // 889 here against 869 there, and corner 3 has y = 633 against 605.
    const Vec2 next[4] = {{959, y1}, {959, y1}, {x1 - w + 10, y1}, {x1, y1 - w}};
    previousAt = prev[c.corner];
    nextAt = next[c.corner];
  } else {
    const Vec2 next[4] = {{959, y1}, {959, y1}, {x1 - w - 10, y1}, {x1, y1 - w - 28}};
    nextAt = next[c.corner];
  }
  if (c.previous) {
    EXPECT_EQ(s.panel->previousButton->getPosition(), previousAt);
  }
  if (c.next) {
    EXPECT_EQ(s.panel->nextButton->getPosition(), nextAt);
  }
}

// Four corners times three neighbour combinations make 12 cases; a panel with neither neighbour is
// not among them.
INSTANTIATE_TEST_SUITE_P(Corners, PanelLayout, ::testing::ValuesIn([] {
                           std::vector<LayoutCase> cases;
                           for (int corner = 0; corner < 4; ++corner) {
                             cases.push_back({true, false, corner});
                             cases.push_back({true, true, corner});
                             cases.push_back({false, true, corner});
                           }
                           return cases;
                         }()),
                         [](const auto& info) {
                           const LayoutCase& c = info.param;
                           // Gives names such as "PrevNextCorner2". GoogleTest needs them unique
                           // and made of letters, digits and underscores.
                           return std::string(c.previous ? "Prev" : "") + (c.next ? "Next" : "") + "Corner" +
                                  std::to_string(c.corner);
                         });

// --- fold-out ---------------------------------------------------------------

class PanelOpening : public ::testing::TestWithParam<int> {};

TEST_P(PanelOpening, ButtonsSlideOutAndBecomeUsableAfterTheCornersDelay) {
  const int corner = GetParam();
  // The corners that unfold sideways enable their buttons after 2 s, those that unfold downwards
  // after 1 s.
  const double delay = (corner == 1 || corner == 3) ? 2.0 : 1.0;
  PanelStage s(true, true, corner);
  const Vec2 p1 = s.button(1)->getPosition();
  const double t0 = s.h.now();
  s.tapItem(s.button(1));
  // Read after the tap because the tap itself uses up frames; the later waits count from here.
  const double opened = s.h.now();
  EXPECT_TRUE(s.panel->isOpen);
  EXPECT_EQ(s.clicksSince(t0), 1);

  // Shortly before the delay the buttons are out of reach: a tap on the
  // music button does nothing.
  s.h.advance(delay - 0.25);
  EXPECT_TRUE(s.buttonsEnabled(false));
  s.tapItem(s.button(3));
  EXPECT_EQ(musicBG, 1);

  // Positions are checked only once the slide is over. With a 1 s delay about 0.75 s have passed,
  // so this waits on to 1.1 s; with a 2 s delay 1.75 s have passed and the condition avoids a
  // negative wait.
  if (opened + 1.1 > s.h.now()) s.h.advance(opened + 1.1 - s.h.now());
  for (int k = 2; k <= 5; ++k) {
    // Button k ends k - 1 button sizes away from button 1. With a width of 80 in corner 1, button
    // 5 stops at x = 50 + 4 * 80 = 370.
    const float i = float(k - 1);
    const Size size = s.button(k)->getBoundingBox().size;
    Vec2 target;
    switch (corner) {
      case 1: target = Vec2(p1.x + i * size.width, p1.y); break;
      case 3: target = Vec2(p1.x - i * size.width, p1.y); break;
      default: target = Vec2(p1.x, p1.y - i * size.height); break;
    }
    EXPECT_NEAR(s.button(k)->getPositionX(), target.x, 1e-3) << "button " << k;
    EXPECT_NEAR(s.button(k)->getPositionY(), target.y, 1e-3) << "button " << k;
  }

  // Goes to 0.1 s past the delay. The 1 s corners are already there; the others wait on until 2.1
  // s.
  s.h.advance(opened + delay + 0.1 - s.h.now());
  EXPECT_TRUE(s.buttonsEnabled(true));
  // The same tap that did nothing earlier now works, so the earlier refusal came from the button
  // being disabled.
  s.tapItem(s.button(3));
  EXPECT_EQ(musicBG, 0);
}

INSTANTIATE_TEST_SUITE_P(Corners, PanelOpening, ::testing::Values(0, 1, 2, 3));

TEST(PanelFoldOut, SecondTapWhileSlidingClosesAndCancelsTheEnabling) {
  // Corner 1 is used because its delay outlasts the slide, leaving an enabling still pending when
  // the second tap comes.
  PanelStage s(true, true, 1);  // 2 s enabling delay
  const Vec2 home = s.button(1)->getPosition();
  const double t0 = s.h.now();
  s.tapItem(s.button(1));
  s.h.advance(0.3);
  ASSERT_NE(s.button(2)->getPosition(), home) << "buttons should be on their way out";
  s.tapItem(s.button(1));
  EXPECT_FALSE(s.panel->isOpen);
  EXPECT_EQ(s.clicksSince(t0), 2);
  // Long enough for the buttons to slide home. With the 0.3 s before and the 1.5 s below, at least
  // 2.9 s pass after the first tap.
  s.h.advance(1.1);
  for (int k = 2; k <= 5; ++k) {
    EXPECT_NEAR(s.button(k)->getPositionX(), home.x, 1e-3) << k;
    EXPECT_NEAR(s.button(k)->getPositionY(), home.y, 1e-3) << k;
  }
  s.h.advance(1.5);  // past the 2 s of the cancelled enabling
  EXPECT_TRUE(s.buttonsEnabled(false));
}

TEST(PanelFoldOut, OpenSettingPanelIsSilentAndFlipsTheNextButton) {
  PanelStage s(true, true, 1);
  const double t0 = s.h.now();
  // Called directly rather than through button 1, so no click may be heard.
  s.panel->OpenSettingPanel();
  EXPECT_TRUE(s.panel->isOpen);
  // Catches the flip while the button is mirrored, which shows as a negative x scale. The limits
  // are loose because the sample need not hit the extreme exactly.
  s.h.advance(0.32);
  EXPECT_EQ(s.clicksSince(t0), 0);
  EXPECT_LT(s.panel->nextButton->getScaleX(), -0.75f);
  EXPECT_NEAR(s.panel->nextButton->getScaleY(), 0.9f, 0.02f);
  s.h.advance(2.0);
  EXPECT_TRUE(s.buttonsEnabled(true));
  // Button 1 stops the flip and closes the panel.
  s.tapItem(s.button(1));
  EXPECT_FALSE(s.panel->isOpen);
  EXPECT_EQ(s.panel->nextButton->getNumberOfRunningActions(), 0u);
  // Stopping the action alone would leave the button at whatever scale the flip had reached, so
  // the scale must be put back too.
  EXPECT_FLOAT_EQ(s.panel->nextButton->getScaleX(), 1.0f);
  EXPECT_TRUE(s.buttonsEnabled(false));
}

TEST(PanelFoldOut, HiddenPanelTakesNoTap) {
  PanelStage s(true, true, 0);
  s.panel->HideSettingPanel();
  EXPECT_FALSE(s.panel->panelMenu->isVisible());
  s.tapItem(s.button(1));
  EXPECT_FALSE(s.panel->isOpen);
  s.panel->ShowSettingPanel();
  // The same tap opens the panel once it is shown, so the first one failed because of the hiding
  // and not because it missed.
  s.tapItem(s.button(1));
  EXPECT_TRUE(s.panel->isOpen);
}

// --- switches ---------------------------------------------------------------

struct SwitchCase {
  const char* name;
  int button;       // 3 music, 4 voice
  // Also fixes the expected result: the flag must end at 1 - before.
  int before;       // the switch's value before the tap
  const char* image;
  const char* volumeEvent;
  double volume;
  // False only for switching the voice off; switching the music off still clicks.
  bool click;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class PanelSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(PanelSwitches, TapFlipsTheSwitchItsImageAndItsVolume) {
  const SwitchCase c = GetParam();
  // A reference to the global itself, so the change made by the tap is seen through it.
  int& flag = c.button == 3 ? musicBG : musicVocal;
  PanelStage s(true, true, 0);
  // Set after the stage is built, since its harness resets the switches to their starting values.
  flag = c.before;
  s.tapItem(s.button(1));
  s.h.advance(1.1);
  const double t0 = s.h.now();
  s.tapItem(s.button(c.button));
  EXPECT_EQ(flag, 1 - c.before);
  EXPECT_EQ(s.button(c.button)->getNormalImage()->getTextureFile(), c.image);
  // Each event from t0 on overwrites the result, so the last volume set decides. The small slack
  // keeps an event stamped at t0 itself.
  bool found = false;
  for (const Event& e : s.h.eventsOf(c.volumeEvent))
    if (e.t >= t0 - 1e-9) found = std::abs(e.num("value") - c.volume) < 1e-6;
  EXPECT_TRUE(found) << c.volumeEvent;
  EXPECT_EQ(s.clicksSince(t0), c.click ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Panel, PanelSwitches,
    ::testing::Values(SwitchCase{"MusicOff", 3, 1, "Setting_3_2.png", "music_volume", 0, true},
                      SwitchCase{"MusicOn", 3, 0, "Setting_3_1.png", "music_volume", 1, true},
                      SwitchCase{"VoiceOff", 4, 1, "Setting_4_2.png", "effects_volume", 0, false},
                      SwitchCase{"VoiceOn", 4, 0, "Setting_4_1.png", "effects_volume", 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelSwitchImages, SwitchesOffBeforeTheActivityShowTheOffImages) {
  // PanelStage would create the panel at once with the switches still on, so the harness is made
  // by hand to change them in between.
  headless::Options o;
  o.launch = false;
  headless::Harness h(o);
  musicBG = 0;  // the harness starts from the process-start values
  musicVocal = 0;
  SettingPanel* panel = SettingPanel::create();
  panel->setSettingPanel(false, true, 0);
  EXPECT_EQ(panel->panelButtons[3]->getNormalImage()->getTextureFile(), "Setting_3_2.png");
  EXPECT_EQ(panel->panelButtons[4]->getNormalImage()->getTextureFile(), "Setting_4_2.png");
  h.step();  // lets the pool release the unused panel
}

// --- leaving ----------------------------------------------------------------

TEST(PanelLeaving, BackToTheLevelSelectionStopsTheActivitysTimers) {
  PanelStage s(true, true, 0);
  s.tapItem(s.button(1));
  s.h.advance(1.1);
  const double t0 = s.h.now();
  s.tapItem(s.button(2));
  // Read after the tap, so ticks during the tap do not count. A timer still running would add
  // about five in the next 0.5 s.
  const int ticks = s.activity->ticks;
  EXPECT_TRUE(s.buttonsEnabled(false));
  EXPECT_FALSE(s.h.eventsOf("sound_stop_all").empty());
  EXPECT_EQ(s.clicksSince(t0), 1);
  s.h.advance(0.5);
  EXPECT_EQ(s.activity->ticks, ticks) << "the activity's timers must be cancelled";
  EXPECT_TRUE(s.h.waitForScene("LevelScreen", 2.0));
}

struct LeaveCase {
  const char* name;
  // Levels run from 1 to 6 here; next from 6 and previous from 1 must leave whichLevel as it was.
  int start;
  bool next;  // else previous
  int expectedLevel;
  bool leaves;
};
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class PanelNeighbours : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(PanelNeighbours, PreviousAndNextGoThroughTheLoadingScreenWithinBounds) {
  const LeaveCase c = GetParam();
  PanelStage s(true, true, 0);
  whichLevel = c.start;
  const double t0 = s.h.now();
  s.tapItem(c.next ? s.panel->nextButton : s.panel->previousButton);
  // The level changes within the tap, before the frame in which the loading screen takes over.
  EXPECT_EQ(whichLevel, c.expectedLevel);
  EXPECT_EQ(s.panel->isLeaving, c.leaves);
  if (c.leaves) {
    EXPECT_EQ(s.clicksSince(t0), 1);
    EXPECT_FALSE(s.h.eventsOf("sound_stop_all").empty());
    s.h.step();
    // No transition: the loading screen runs straight away.
    EXPECT_EQ(dynamic_cast<TransitionScene*>(s.h.runningScene()), nullptr);
    EXPECT_EQ(s.h.sceneName(), "LoadingScreen");
  } else {
    const int ticks = s.activity->ticks;
    s.h.advance(0.5);
    EXPECT_EQ(s.h.sceneName(), "PanelTestActivity");
    // Ticks that go on rising show that the activity was neither left nor stopped.
    EXPECT_GT(s.activity->ticks, ticks) << "nothing else happens at the bound";
    EXPECT_EQ(s.clicksSince(t0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Panel, PanelNeighbours,
                         ::testing::Values(LeaveCase{"NextFrom3", 3, true, 4, true},
                                           LeaveCase{"PreviousFrom3", 3, false, 2, true},
                                           LeaveCase{"NextFrom6", 6, true, 6, false},
                                           LeaveCase{"PreviousFrom1", 1, false, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PanelLeaving, SecondPressWhileLeavingIsIgnored) {
  PanelStage s(true, true, 0);
  whichLevel = 2;
  // The handler is called directly with no frame in between, so all three presses arrive before
  // the scene can change.
  s.panel->ActionOnSettingPanel(s.panel->nextButton);
  s.panel->ActionOnSettingPanel(s.panel->nextButton);
  s.panel->ActionOnSettingPanel(s.panel->previousButton);
  EXPECT_EQ(whichLevel, 3);
  s.h.step();
  EXPECT_EQ(s.h.sceneName(), "LoadingScreen");
}

// --- the picture --------------------------------------------------------------

TEST(PanelPicture, SavedPictureIsFullHeightWithoutPanelHandOrBubbles) {
  PanelStage s(true, true, 0);
  // The host asked for room: the activity is squeezed to half height.
  s.activity->setAnchorPoint(Vec2(0.5f, 1));
  // Squeezes towards the top edge, because the anchor was just moved there.
  s.activity->setScale(1, 0.5f);
  s.tapItem(s.button(1));
  s.h.advance(1.1);

  // A control picture with everything showing, to prove the checks can fail.
  RefPtr<RenderTarget> control = RenderTarget::create(1024, 768);
  ASSERT_TRUE(control);
  // Drawn at full scale so that the control has the same geometry as the saved picture.
  s.activity->setScale(1, 1);
  control->render(s.activity);
  // The squeeze must be back before the tap, since undoing it for the picture is the panel's job.
  s.activity->setScale(1, 0.5f);
  // Scene y counts up from the bottom and image rows count down from the top: y = 5 is row 762.
  auto at = [](const Image& img, Vec2 p) { return img.pixel(int(p.x), 767 - int(p.y)); };
  // Points spread over a node's box (in the activity's unscaled space).
  auto grid = [](const Node* node) {
    const Rect box = node->getBoundingBox();
    // Takes 25 points at sixths of the box, none on its edge. In a box 60 wide they lie 10, 20,
    // 30, 40 and 50 from the left.
    std::vector<Vec2> points;
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j)
        points.push_back(Vec2(box.minX() + box.size.width * i / 6, box.minY() + box.size.height * j / 6));
    return points;
  };
  bool panelShows = false;
  // One point that is not red is enough, as button art may be see-through in places. In the saved
  // picture every point has to be red.
  for (Vec2 p : grid(s.button(1))) panelShows |= !sameColour(at(control->image(), p), kRed);
  ASSERT_TRUE(panelShows) << "the panel must show in the control picture";
  ASSERT_TRUE(sameColour(at(control->image(), Vec2(600, 400)), kGreen));

  const double t0 = s.h.now();
  s.tapItem(s.button(5));
  const std::string path = s.h.dataDir() + "/Image_Save.png";
  ASSERT_TRUE(std::filesystem::exists(path));
  Image saved;
  ASSERT_TRUE(Image::loadPng(path, saved));
  EXPECT_EQ(saved.width(), 1024);
  EXPECT_EQ(saved.height(), 768);
  for (int k = 1; k <= 5; ++k)
    for (Vec2 p : grid(s.button(k)))
      EXPECT_TRUE(sameColour(at(saved, p), kRed)) << "button " << k << " in the picture at " << p.x << "," << p.y;
  EXPECT_TRUE(sameColour(at(saved, Vec2(600, 400)), kRed)) << "hand in the picture";
  EXPECT_TRUE(sameColour(at(saved, Vec2(800, 200)), kRed)) << "bubble in the picture";
  EXPECT_TRUE(sameColour(at(saved, Vec2(300, 300)), kYellow)) << "the scene's own nodes stay";
  // Squeezed to half height towards the top, the background would end at about y = 384 and leave
  // this point near the bottom empty.
  EXPECT_TRUE(sameColour(at(saved, Vec2(512, 5)), kRed)) << "picture not full height";
  EXPECT_TRUE(sameColour(at(saved, Vec2(512, 760)), kRed));

  // Everything as it was, and the share sheet asked for.
  EXPECT_TRUE(s.activity->hand->isVisible());
  EXPECT_TRUE(s.activity->bubble->isVisible());
  // Would fail if the panel showed all listed nodes again instead of restoring their earlier
  // state.
  EXPECT_FALSE(s.activity->hiddenBubble->isVisible());
  EXPECT_TRUE(s.panel->isVisible());
  EXPECT_FLOAT_EQ(s.activity->getScaleY(), 0.5f);
  EXPECT_EQ(s.clicksSince(t0), 1);
  const auto calls = s.h.hostCalls();
  ASSERT_FALSE(calls.empty());
  // The request to the host must be the last call, and it carries the bare file name rather than
  // the full path.
  EXPECT_EQ(calls.back().method, "SaveImageAndroidJNI");
  EXPECT_EQ(calls.back().arg.value_or(""), "Image_Save.png");
}

TEST(PanelPicture, NoShareWhenThePictureCannotBeWritten) {
  PanelStage s(true, true, 0);
  // A writable path below a plain file can never be created, not even by root.
  const std::string blocker = s.h.dataDir() + "/not-a-directory";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // path below it is set.
  std::ofstream(blocker) << "x";
  Files::instance().setWritablePath(blocker + "/pictures/");
  s.tapItem(s.button(1));
  s.h.advance(1.1);
  // Drops earlier messages, so the check for a logged message below can only be met by this
  // attempt.
  clearLoggedMessages();
  s.tapItem(s.button(5));
  EXPECT_EQ(hostCallsOf(s.h, "SaveImageAndroidJNI"), 0);
  EXPECT_TRUE(s.h.eventsOf("picture_saved").empty());
  EXPECT_FALSE(loggedMessages().empty());
  // The nodes hidden for the picture must come back even though saving failed.
  EXPECT_TRUE(s.panel->isVisible());
  EXPECT_TRUE(s.activity->hand->isVisible());
}
