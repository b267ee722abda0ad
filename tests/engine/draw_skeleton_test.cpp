// Skeleton nodes: loading (and refusing bad files), bone world values at known
// times, the track queue behind looping and non-looping entries, looping,
// events, time scale, slot alpha and drawing of region attachments.
#include <cmath>

#include "draw_fixtures.h"

using namespace reef;
using drawtest::Canvas;
using drawtest::DrawTest;
using drawtest::near;
using drawtest::str;

namespace {

// root at the origin; arm at (10, 20) turned 90; hand 30 along the arm,
// scaled (2, 0.5). Animations of known lengths: wave 1 s, move 2 s, fade 1 s,
// hold 1 s (stepped), blink 0.5 s (attachment swap).
const char* kRig = R"({
  "skeleton": { "width": 100, "height": 100 },
  "bones": [
    { "name": "root" },
    { "name": "arm", "parent": "root", "x": 10, "y": 20, "rotation": 90, "length": 30 },
    { "name": "hand", "parent": "arm", "x": 30, "y": 0, "scaleX": 2, "scaleY": 0.5 }
  ],
  "slots": [
    { "name": "body", "bone": "root", "attachment": "box" },
    { "name": "tip", "bone": "hand", "color": "ffffff80", "attachment": "dot" }
  ],
  "skins": { "default": {
    "body": { "box": { "width": 20, "height": 20 }, "box2": { "name": "box_b", "width": 20, "height": 20 } },
    "tip": { "dot": { "path": "dot", "width": 4, "height": 4 } }
  } },
  "animations": {
    "wave": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 } ] } } },
    "move": { "bones": { "root": { "translate": [ { "time": 0, "x": 0, "y": 0 }, { "time": 2, "x": 100, "y": -40 } ] } } },
    "grow": { "bones": { "hand": { "scale": [ { "time": 0, "x": 1, "y": 1 }, { "time": 0.5, "x": 3, "y": 2 } ] } } },
    "fade": { "slots": { "body": { "color": [ { "time": 0, "color": "ffffffff" }, { "time": 1, "color": "ff000000" } ] } } },
    "hold": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0, "curve": "stepped" }, { "time": 1, "angle": 45 } ] } } },
    "blink": { "slots": { "body": { "attachment": [ { "time": 0, "name": "box2" }, { "time": 0.25, "name": null },
                                                    { "time": 0.5, "name": "box" } ] } } }
  }
})";

// The three regions share the top row of a 64x32 page: box at x 0..20, box_b at 20..40, dot at
// 40..44. These rectangles must agree with the pixels writeRig() paints. The rig's attachment
// "box2" reaches the region box_b through its "name" field. The string opens with a line break, so
// the atlas reader has to accept a blank line before the page name.
const char* kAtlas = R"(
rig.png
size: 64,32
format: RGBA8888
filter: Linear,Linear
repeat: none
box
  rotate: false
  xy: 0, 0
  size: 20, 20
  orig: 20, 20
  offset: 0, 0
  index: -1
box_b
  rotate: false
  xy: 20, 0
  size: 20, 20
  orig: 20, 20
  offset: 0, 0
  index: -1
dot
  rotate: false
  xy: 40, 0
  size: 4, 4
  orig: 4, 4
  offset: 0, 0
  index: -1
)";

// Writes the rig to disk before each test, so load() works at once; a test that needs another rig
// overwrites the same files before it calls load().
class DrawSkeleton : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    writeRig();
  }

  // Gives each region one flat colour, so a single sampled pixel tells which attachment was drawn:
  // red for box, blue for box_b, green for dot. The rest of the page stays transparent.
  void writeRig(const std::string& json = kRig, const std::string& atlas = kAtlas) {
    writeText("rig/rig.json", json);
    writeText("rig/rig.atlas", atlas);
    Image page = solid(64, 32, Color4B{0, 0, 0, 0});
    // One pass fills two neighbouring 20x20 regions: x 0..19 is box, x 20..39 is box_b.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) page.setPixel(x, y, x < 20 ? kRed : kBlue);
    for (int y = 0; y < 4; ++y)
      for (int x = 40; x < 44; ++x) page.setPixel(x, y, kGreen);
    writePicture("rig/rig.png", page);
  }

  // Gives nullptr when loading fails. Tests do not release the node they get; the one that takes
  // it out of a scene retains it first.
  SkeletonNode* load(float scale = 1) { return SkeletonNode::createWithFile("rig/rig.json", "rig/rig.atlas", scale); }

  // Steps in whole frames of 1/60 s, as a running game would, and rounds the request to the
  // nearest frame: 0.99 s is 59.4 frames, so 59 steps or about 0.983 s. A request under half a
  // frame steps nothing.
  static void advance(SkeletonNode* s, float seconds) {
    const int frames = int(std::lround(seconds * 60));
    for (int i = 0; i < frames; ++i) s->step(1.0f / 60);
  }
};

// Nothing is stepped here, so the world values must already be computed when createWithFile()
// returns.
TEST_F(DrawSkeleton, SetupPoseWorldValues) {
  SkeletonNode* s = load();
  ASSERT_NE(s, nullptr);
  Bone* arm = s->findBone("arm");
  Bone* hand = s->findBone("hand");
  ASSERT_TRUE(arm && hand);
  EXPECT_EQ(hand->parent, arm);
  EXPECT_FLOAT_EQ(arm->worldX, 10);
  EXPECT_FLOAT_EQ(arm->worldY, 20);
  EXPECT_NEAR(arm->worldRotation, 90, 1e-3);
  EXPECT_FLOAT_EQ(arm->rotation, 90);
  // 30 along an arm that points up.
  EXPECT_NEAR(hand->worldX, 10, 1e-4);
  EXPECT_NEAR(hand->worldY, 50, 1e-4);
  EXPECT_NEAR(hand->worldScaleX, 2, 1e-5);
  EXPECT_NEAR(hand->worldScaleY, 0.5, 1e-5);
  EXPECT_EQ(s->findBone("nope"), nullptr);
  EXPECT_EQ(s->findSlot("nope"), nullptr);
  Slot* tip = s->findSlot("tip");
  ASSERT_NE(tip, nullptr);
  // The slot colour "ffffff80" holds alpha in its last two hex digits: 0x80 is 128, about 0.502.
  EXPECT_NEAR(tip->a, 128 / 255.0, 1e-3);
  EXPECT_EQ(tip->attachment, "dot");
  EXPECT_EQ(tip->bone, hand);
}

// The load scale applies to bone offsets and to translate keys. With 2, the arm moves from (10,
// 20) to (20, 40) and the hand's 30 becomes 60, so its y is 40 + 60 = 100.
TEST_F(DrawSkeleton, LoadScaleScalesLengthsNotAngles) {
  SkeletonNode* s = load(2);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->findBone("arm")->worldX, 20);
  EXPECT_FLOAT_EQ(s->findBone("arm")->worldY, 40);
  EXPECT_NEAR(s->findBone("hand")->worldY, 100, 1e-4);
  EXPECT_NEAR(s->findBone("arm")->worldRotation, 90, 1e-3);
  // The last key of move is x 100 at 2 s, so a root at 200 shows that the keys were scaled along
  // with the setup pose.
  s->setAnimation(1, "move", false);
  advance(s, 2);
  EXPECT_NEAR(s->findBone("root")->worldX, 200, 1e-3);
}

// One row: play `animation` for `at` seconds, then compare `bone`. The position and scale columns
// are world values; the rotation column is compared with Bone::rotation.
struct PoseCase {
  const char* animation;
  bool loop;
  float at;
  const char* bone;
  float worldX, worldY, rotation, scaleX, scaleY;
};

// Rotate and translate keys add to the setup pose and scale keys multiply it. Wave at 0.5 s gives
// 45 on top of the arm's 90, so 135. Grow at 0.25 s is halfway to (3, 2), so (2, 1.5) times the
// hand's own (2, 0.5) gives (4, 0.75).
TEST_F(DrawSkeleton, WorldValuesAtKnownTimes) {
  // About 21.21. At 135 degrees the arm points up and to the left, so the hand lies h to the left
  // of the arm's origin and h above it.
  const float h = std::sqrt(0.5f) * 30;  // 30 along 45 degrees
  const PoseCase cases[] = {
      {"wave", false, 0.5f, "arm", 10, 20, 135, 1, 1},
      {"wave", false, 0.5f, "hand", 10 - h, 20 + h, 0, 2, 0.5f},
      {"wave", false, 1.0f, "hand", -20, 20, 0, 2, 0.5f},
      {"wave", false, 3.0f, "arm", 10, 20, 180, 1, 1},   // finished: holds its last pose
      {"wave", true, 1.5f, "arm", 10, 20, 135, 1, 1},    // second loop, halfway
      {"wave", true, 2.25f, "arm", 10, 20, 112.5f, 1, 1},
      {"move", false, 1.0f, "root", 50, -20, 0, 1, 1},
      {"move", false, 1.0f, "arm", 60, 0, 90, 1, 1},     // children follow their parent
      {"grow", false, 0.25f, "hand", 10, 50, 0, 4, 0.75f},
      {"hold", false, 0.99f, "arm", 10, 20, 90, 1, 1},   // stepped: holds until the next key
      {"hold", false, 1.0f, "arm", 10, 20, 135, 1, 1},
  };
  for (const PoseCase& c : cases) {
    // A fresh skeleton for each row, so no pose or track is carried over from the row before.
    SkeletonNode* s = load();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->setAnimation(1, c.animation, c.loop));
    advance(s, c.at);
    Bone* b = s->findBone(c.bone);
    const std::string what = std::string(c.animation) + " at " + std::to_string(c.at) + " " + c.bone;
    EXPECT_NEAR(b->worldX, c.worldX, 0.02) << what;
    EXPECT_NEAR(b->worldY, c.worldY, 0.02) << what;
    // The rotation column is not compared for the hand; its rows only fill it with 0.
    if (std::string(c.bone) != "hand") {
      EXPECT_NEAR(b->rotation, c.rotation, 0.02) << what;
    }
    EXPECT_NEAR(b->worldScaleX, c.scaleX, 1e-3) << what;
    EXPECT_NEAR(b->worldScaleY, c.scaleY, 1e-3) << what;
  }
}

// Wave lasts 1 s and move 2 s, so the changes fall at 1 s and 3 s. The checks sit 0.05 s to either
// side: at 0.95, 1.05, 2.95 and 3.05 s.
TEST_F(DrawSkeleton, QueueBehindANonLoopingEntryStartsWhenItEnds) {
  SkeletonNode* s = load();
  ASSERT_TRUE(s->setAnimation(1, "wave", false));
  ASSERT_TRUE(s->addAnimation(1, "move", false));
  ASSERT_TRUE(s->addAnimation(1, "fade", true));
  EXPECT_EQ(s->currentAnimation(1), "wave");
  // The entry that is playing is not part of the queue list; the rest come in the order they were
  // added.
  EXPECT_EQ(s->queuedAnimations(1), (std::vector<std::string>{"move", "fade"}));
  advance(s, 0.95f);
  EXPECT_EQ(s->currentAnimation(1), "wave");
  advance(s, 0.1f);
  EXPECT_EQ(s->currentAnimation(1), "move");
  // Move covers 100 in 2 s, or 50 a second, so 0.05 s gives 2.5.
  EXPECT_NEAR(s->findBone("root")->worldX, 50 * 0.05f / 1, 1.0);  // ~0.05 s into move
  advance(s, 1.9f);
  EXPECT_EQ(s->currentAnimation(1), "move");
  advance(s, 0.1f);
  EXPECT_EQ(s->currentAnimation(1), "fade");
  EXPECT_TRUE(s->queuedAnimations(1).empty());
  advance(s, 5);
  EXPECT_EQ(s->currentAnimation(1), "fade") << "a looping entry with nothing queued keeps playing";
}

// A looping entry has no end of its own, so the entry behind it waits for the loop under way when
// it was queued. Queued at 2.3 s behind a 1 s loop, move starts at 3 s.
TEST_F(DrawSkeleton, QueueBehindALoopingEntryStartsAtTheEndOfItsCurrentLoop) {
  SkeletonNode* s = load();
  ASSERT_TRUE(s->setAnimation(1, "wave", true));
  advance(s, 2.3f);  // in the third loop
  ASSERT_TRUE(s->addAnimation(1, "move", false));
  advance(s, 0.65f);  // 2.95: still looping
  EXPECT_EQ(s->currentAnimation(1), "wave");
  // One frame of move is worth about 0.83 units, more than the 0.5 allowed below, so losing the
  // part of a step past the loop's end by a whole frame would show.
  advance(s, 0.1f);  // 3.05: the third loop has ended
  EXPECT_EQ(s->currentAnimation(1), "move");
  // The time past the loop's end counts for the new entry.
  EXPECT_NEAR(s->findBone("root")->worldX, 100 * (0.05f / 2), 0.5);
}

// The delay counts from the end of the entry before, or of its current loop, and not from the
// call. Queued at 1.2 s behind a 1 s loop with a delay of 0.25, the loop ends at 2 s and move
// starts at 2.25 s. Wave stays the current entry through the delay.
TEST_F(DrawSkeleton, DelayAddsSecondsAfterTheEntryBefore) {
  struct Case {
    bool firstLoops;
    // All in seconds; queuedAt and startsAt count from the moment wave was set.
    float queuedAt, delay, startsAt;
  } cases[] = {
      {false, 0.0f, 0.5f, 1.5f},
      {true, 0.2f, 0.5f, 1.5f},
      {true, 1.2f, 0.25f, 2.25f},
      {false, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SkeletonNode* s = load();
    s->setAnimation(1, "wave", c.firstLoops);
    advance(s, c.queuedAt);
    s->addAnimation(1, "move", false, c.delay);
    // Stops three frames before the expected start; the six frames after it end three frames past
    // it.
    advance(s, c.startsAt - c.queuedAt - 0.05f);
    EXPECT_EQ(s->currentAnimation(1), "wave") << c.startsAt;
    advance(s, 0.1f);
    EXPECT_EQ(s->currentAnimation(1), "move") << c.startsAt;
  }
}

// A finished non-looping entry stays current and holds its pose, yet it does not keep an added
// entry waiting: the new one takes over inside the call, before any step.
TEST_F(DrawSkeleton, AddOnAnEmptyOrFinishedTrackStartsAtOnce) {
  SkeletonNode* s = load();
  ASSERT_TRUE(s->addAnimation(1, "wave", false));
  EXPECT_EQ(s->currentAnimation(1), "wave");
  advance(s, 1.5f);  // finished, holding its last pose
  EXPECT_EQ(s->currentAnimation(1), "wave");
  ASSERT_TRUE(s->addAnimation(1, "move", false));
  EXPECT_EQ(s->currentAnimation(1), "move");
  // Had the 0.5 s wave spent finished been counted, root would be at 75 instead of 50.
  advance(s, 1);
  EXPECT_NEAR(s->findBone("root")->worldX, 50, 0.5) << "starts from its beginning, not 0.5 s in";
  // A delay on an empty track waits before starting.
  s->addAnimation(2, "grow", false, 0.5f);
  // While the delay runs on an empty track there is no current entry, so the name is empty.
  EXPECT_EQ(s->currentAnimation(2), "");
  advance(s, 0.55f);
  EXPECT_EQ(s->currentAnimation(2), "grow");
}

TEST_F(DrawSkeleton, SetReplacesTheEntryAndDropsTheQueue) {
  SkeletonNode* s = load();
  s->setAnimation(1, "wave", true);
  s->addAnimation(1, "move", false);
  s->setAnimation(1, "grow", false);
  EXPECT_EQ(s->currentAnimation(1), "grow");
  EXPECT_TRUE(s->queuedAnimations(1).empty());
  // Grow ends after 0.5 s, so 3 s leaves ample time for a leftover queue entry to show itself.
  advance(s, 3);
  EXPECT_EQ(s->currentAnimation(1), "grow");
  s->clearTrack(1);
  EXPECT_EQ(s->currentAnimation(1), "");
}

// The two tracks key different bones and both take effect in the same steps: after 0.5 s root has
// moved 25 and the arm has turned 45 from its setup 90.
TEST_F(DrawSkeleton, TracksAreIndependent) {
  SkeletonNode* s = load();
  s->setAnimation(0, "move", false);
  s->setAnimation(1, "wave", false);
  advance(s, 0.5f);
  EXPECT_NEAR(s->findBone("root")->worldX, 25, 0.5);
  EXPECT_NEAR(s->findBone("arm")->rotation, 135, 0.5);
  s->clearTracks();
  EXPECT_EQ(s->currentAnimation(0), "");
  EXPECT_EQ(s->currentAnimation(1), "");
}

// A name the rig lacks makes set and add return false, with one message per call. The playing
// entry and the queue stay as they were, and no event is recorded.
TEST_F(DrawSkeleton, UnknownAnimationLeavesTheTrackAndSaysSoOnce) {
  SkeletonNode* s = load();
  s->setAnimation(1, "wave", true);
  s->addAnimation(1, "move", false);
  // Clears what the two valid calls above left behind, so that the counts below belong to the
  // failing calls alone.
  EventLog::instance().clear();
  clearLoggedMessages();
  EXPECT_FALSE(s->setAnimation(1, "Idel", false));
  EXPECT_EQ(messagesContaining("Idel"), 1);
  EXPECT_FALSE(s->addAnimation(1, "Idel", true));
  // The count runs on from the call before, so 2 means one more message.
  EXPECT_EQ(messagesContaining("Idel"), 2);
  EXPECT_EQ(s->currentAnimation(1), "wave");
  EXPECT_EQ(s->queuedAnimations(1), std::vector<std::string>{"move"});
  EXPECT_TRUE(EventLog::instance().ofType("animation").empty());
  EXPECT_FALSE(s->hasAnimation("Idel"));
  // An unknown name has length 0 rather than an error value, so callers that must tell the two
  // apart need hasAnimation().
  EXPECT_EQ(s->animationDuration("Idel"), 0);
  EXPECT_TRUE(s->hasAnimation("move"));
  EXPECT_FLOAT_EQ(s->animationDuration("move"), 2);
}

// Events are recorded when the call is made, not when the entry starts to play: no step runs here,
// yet the two queued entries are already listed.
TEST_F(DrawSkeleton, EverySetAndQueueIsAnEvent) {
  SkeletonNode* s = load();
  EventLog::instance().clear();
  s->setAnimation(1, "wave", false);
  s->addAnimation(1, "move", true);
  s->addAnimation(1, "fade", false, 0.3f);
  auto events = EventLog::instance().ofType("animation");
  ASSERT_EQ(events.size(), 3u);
  // The three arrays run in parallel, one index for each call above, in call order.
  const char* names[] = {"wave", "move", "fade"};
  const char* modes[] = {"set", "queue", "queue"};
  const bool loops[] = {false, true, false};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].str("skeleton"), "rig/rig.json");
    EXPECT_EQ(events[i].str("name"), names[i]);
    EXPECT_EQ(events[i].str("mode"), modes[i]);
    EXPECT_EQ(events[i].flag("loop"), loops[i]);
  }
}

// The scale acts on each step as it is taken, so a change midway affects only later time: 2 s at
// 0.5 plays 1 s of move (x 50), then 0.5 s at 2 plays the remaining 1 s (x 100).
TEST_F(DrawSkeleton, TimeScaleMultipliesTime) {
  SkeletonNode* s = load();
  s->setTimeScale(0.5f);
  s->setAnimation(1, "move", false);
  advance(s, 2);
  EXPECT_NEAR(s->findBone("root")->worldX, 50, 0.5);
  s->setTimeScale(2);
  advance(s, 0.5f);
  EXPECT_NEAR(s->findBone("root")->worldX, 100, 0.5);
}

// Fade runs from ffffffff to ff000000, so halfway red is still 1 while green and alpha are at a
// half.
TEST_F(DrawSkeleton, SlotTimelinesAndSetupPose) {
  SkeletonNode* s = load();
  Slot* body = s->findSlot("body");
  s->setAnimation(1, "fade", false);
  advance(s, 0.5f);
  EXPECT_NEAR(body->a, 0.5f, 0.02);
  EXPECT_NEAR(body->g, 0.5f, 0.02);
  EXPECT_NEAR(body->r, 1, 1e-5);
  s->setAnimation(1, "blink", false);
  // A single frame, enough to apply the key at time 0.
  advance(s, 1.0f / 60);
  EXPECT_EQ(body->attachment, "box2");
  // 16 frames in all, about 0.267 s, just past the key at 0.25 whose null name empties the
  // attachment.
  advance(s, 0.25f);
  EXPECT_EQ(body->attachment, "");
  // 31 frames in all, past the last key at 0.5; the finished entry leaves that key's attachment in
  // place.
  advance(s, 0.25f);
  EXPECT_EQ(body->attachment, "box");
  // Values the game sets by hand stay until something keys them.
  s->setAnimation(1, "wave", true);
  // Wave keys only the arm, so no step may write this slot's colour back to its setup value.
  s->findSlot("tip")->a = 0;
  advance(s, 1.5f);
  EXPECT_EQ(s->findSlot("tip")->a, 0);
  // Resets slots and bones together: the tip's alpha returns to 0x80, and the arm, at 135 halfway
  // through the second loop, returns to 90.
  s->setToSetupPose();
  EXPECT_NEAR(s->findSlot("tip")->a, 128 / 255.0, 1e-3);
  EXPECT_FLOAT_EQ(s->findBone("arm")->rotation, 90);
}

TEST_F(DrawSkeleton, DrawsRegionsInSlotOrderWithSlotAlpha) {
  SkeletonNode* s = load();
  s->setPosition(50, 50);
  Canvas canvas(100, 100);
  canvas.draw(s);
  EXPECT_TRUE(near(canvas.at(50, 50), kRed)) << str(canvas.at(50, 50));
  // With root at (50, 50) the box covers 40..60 both ways, so y 61 lies just outside it.
  EXPECT_TRUE(near(canvas.at(50, 61), kBlack)) << "the box is 20 wide, centred on the root";
  // The tip's dot sits on the hand, (10, 50) from the root, at half alpha;
  // scaled (2, 0.5) and turned with the arm it is 2 wide and 8 tall.
  s->setPosition(50, 20);
  canvas.draw(s);
  // The dot is centred at (60, 70) and covers x 59..61, y 66..74. These three heights run along
  // its long side, while the black checks at y 75 and x 62 lie just beyond the edges. Green at
  // alpha 128 over black reads as about 128.
  for (float y : {67.0f, 70.0f, 73.0f}) {
    Color4B tip = canvas.at(60, y);
    EXPECT_NEAR(tip.g, 128, 3) << y << " " << str(tip);
    EXPECT_EQ(tip.r, 0);
  }
  EXPECT_TRUE(near(canvas.at(60, 75), kBlack)) << str(canvas.at(60, 75));
  EXPECT_TRUE(near(canvas.at(62, 70), kBlack)) << str(canvas.at(62, 70));

  s->findSlot("body")->a = 0.5f;
  canvas.draw(s);
  EXPECT_NEAR(canvas.at(50, 20).r, 128, 3) << str(canvas.at(50, 20));
  s->findSlot("body")->a = 0;
  canvas.draw(s);
  // Black here also depends on each draw starting from a cleared canvas, as the one before left
  // red at this spot.
  EXPECT_TRUE(near(canvas.at(50, 20), kBlack));
  s->findSlot("body")->a = 1;
  // Setting the name by hand is enough: the next draw looks up box2 in the skin and draws its
  // region box_b, which is blue.
  s->findSlot("body")->attachment = "box2";
  canvas.draw(s);
  EXPECT_TRUE(near(canvas.at(50, 20), kBlue)) << str(canvas.at(50, 20));
  // The body's own alpha is 1 at this point, so it is the node's opacity that hides it.
  s->setOpacity(0);
  canvas.draw(s);
  EXPECT_TRUE(near(canvas.at(50, 20), kBlack));
}

TEST_F(DrawSkeleton, RotatedAndTrimmedRegionsDrawUpright) {
  // A 20x10 picture, red on top and blue below, stored turned a quarter
  // counter-clockwise (10x20 in the page: red on the left). A trimmed region
  // sits at its offset inside its original size.
  const char* json = R"({ "bones": [ { "name": "root" } ],
    "slots": [ { "name": "a", "bone": "root", "attachment": "turned" },
               { "name": "b", "bone": "root", "attachment": "trim" } ],
    "skins": { "default": { "a": { "turned": { "x": -20, "width": 20, "height": 10 } },
                            "b": { "trim": { "x": 20, "width": 20, "height": 20 } } } } })";
  // The size of a turned region is its upright size: 20, 10 takes up 10x20 pixels in the page.
  // Fields that are left out take defaults: turned has no orig or offset and counts as untrimmed,
  // and trim has no rotate and counts as upright.
  const char* atlas = R"(page.png
size: 32,32
turned
  rotate: true
  xy: 0, 0
  size: 20, 10
trim
  xy: 10, 0
  size: 10, 10
  orig: 20, 20
  offset: 10, 0
)";
  // Replaces the rig that SetUp() wrote, under the same names, so load() reads this one.
  writeText("rig/rig.json", json);
  writeText("rig/rig.atlas", atlas);
  Image page = solid(32, 32, Color4B{0, 0, 0, 0});
  // The left half of the stored picture is red and becomes the top half once it is turned upright.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x) page.setPixel(x, y, x < 5 ? kRed : kBlue);
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) page.setPixel(x, y, kGreen);
  // The atlas names only page.png, which is looked for in the atlas's own folder.
  writePicture("rig/page.png", page);
  SkeletonNode* s = load();
  ASSERT_NE(s, nullptr);
  s->setPosition(50, 50);
  Canvas canvas(100, 100);
  canvas.draw(s);
  // Turned region: x 20..40, y 45..55.
  EXPECT_TRUE(near(canvas.at(30, 53), kRed)) << str(canvas.at(30, 53));
  EXPECT_TRUE(near(canvas.at(30, 47), kBlue)) << str(canvas.at(30, 47));
  EXPECT_TRUE(near(canvas.at(30, 57), kBlack));
  // x 22 is inside only if the region is drawn 20 wide; drawn as stored, 10 wide, it would span
  // 25..35. The two colours meet at y 50, so either will do.
  EXPECT_TRUE(near(canvas.at(22, 50), kRed) || near(canvas.at(22, 50), kBlue));
  // Trimmed region: original 60..80 x 40..60; the 10x10 picture at its
  // bottom-right (offset 10, 0).
  EXPECT_TRUE(near(canvas.at(75, 45), kGreen)) << str(canvas.at(75, 45));
  // Inside the region's original 20x20 but outside the trimmed picture, so nothing is drawn here
  // or above the picture at y 55.
  EXPECT_TRUE(near(canvas.at(65, 45), kBlack));
  EXPECT_TRUE(near(canvas.at(75, 55), kBlack));
}

// The box is the union of the attachments' corners after the pose, then the node's scale, rotation
// and position. Scaled by 2 at (50, 20), the pose's lower left corner (-10, -10) lands at (30, 0)
// and 21x64 becomes 42x128. Blink at 0.3 s has hidden the box, so the dot alone, x 9..11 and y
// 46..54, moves by 100 to start at (109, 46).
TEST_F(DrawSkeleton, BoundingBoxCoversTheAttachmentsOfTheCurrentPoseInTheParentSpace) {
  // Setup pose in the skeleton's space: the box spans -10..10 both ways; the
  // dot on the hand (10, 50) is 2 wide and 8 tall: x -10..11, y -10..54.
  struct Case {
    const char* what;
    const char* animation;  // played for `seconds` first, or nullptr
    float seconds;
    Vec2 position;
    float scale, rotation;
    Rect expected;
  } cases[] = {
      {"setup pose at the origin", nullptr, 0, {0, 0}, 1, 0, Rect(-10, -10, 21, 64)},
      {"moved", nullptr, 0, {50, 20}, 1, 0, Rect(40, 10, 21, 64)},
      {"moved and scaled", nullptr, 0, {50, 20}, 2, 0, Rect(30, 0, 42, 128)},
      {"turned a quarter clockwise", nullptr, 0, {0, 0}, 1, 90, Rect(-10, -11, 64, 21)},
      {"root bone moved by the animation", "move", 1, {0, 0}, 1, 0, Rect(40, -30, 21, 64)},
      {"box hidden by the animation: the dot alone", "blink", 0.3f, {100, 0}, 1, 0, Rect(109, 46, 2, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkeletonNode* s = load();
    ASSERT_NE(s, nullptr);
    if (c.animation) {
      s->setAnimation(1, c.animation, false);
      advance(s, c.seconds);
    }
    s->setPosition(c.position);
    s->setScale(c.scale);
    // Node rotation is clockwise, while bone rotation is counter-clockwise (the arm at 90 points
    // up). A quarter turn takes (x, y) to (y, -x), so x -10..11, y -10..54 becomes x -10..54, y
    // -11..10.
    s->setRotation(c.rotation);
    const Rect box = s->getBoundingBox();
    EXPECT_NEAR(box.minX(), c.expected.minX(), 1e-2);
    EXPECT_NEAR(box.minY(), c.expected.minY(), 1e-2);
    EXPECT_NEAR(box.size.width, c.expected.size.width, 1e-2);
    EXPECT_NEAR(box.size.height, c.expected.size.height, 1e-2);
  }

  // Nothing attached: an empty rectangle.
  SkeletonNode* bare = load();
  bare->findSlot("body")->attachment = "";
  bare->findSlot("tip")->attachment = "";
  // attachmentBounds() ignores the node's own placement; getBoundingBox() carries it into the
  // parent's space, and scaling must not give an empty rectangle a size.
  EXPECT_EQ(bare->attachmentBounds(), Rect());
  bare->setScale(3);
  const Rect none = bare->getBoundingBox();
  EXPECT_EQ(none.size.width, 0);
  EXPECT_EQ(none.size.height, 0);
}

// The test never calls step() itself; only the director's loop moves the skeleton, and only while
// the node is in the running scene.
TEST_F(DrawSkeleton, SteppedByTheDirectorOnlyWhileInTheRunningScene) {
  SkeletonNode* s = load();
  Scene* scene = Scene::create();
  scene->addChild(s);
  Director::instance().runWithScene(scene);
  s->setAnimation(1, "move", false);
  for (int i = 0; i < 60; ++i) Director::instance().mainLoop(1.0f / 60);
  EXPECT_NEAR(s->findBone("root")->worldX, 50, 1);
  // Holds the node across the removal, since the scene may own the last reference and the test
  // still reads its bones.
  s->retain();
  s->removeFromParent();
  // Another 0.5 s of move would carry root to 75, well outside the tolerance.
  for (int i = 0; i < 30; ++i) Director::instance().mainLoop(1.0f / 60);
  EXPECT_NEAR(s->findBone("root")->worldX, 50, 1) << "a removed skeleton is no longer stepped";
  s->release();
  // The node has been let go, so the director must not still hold a pointer to it when these
  // frames run.
  for (int i = 0; i < 2; ++i) Director::instance().mainLoop(1.0f / 60);  // nothing dangles
}

// One broken set of files and the message expected for it. `name` becomes the end of the test's
// name, so it must be unique and made of letters, digits and underscores.
struct BadCase {
  const char* name;
  const char* json;   // nullptr: no file
  const char* atlas;  // nullptr: no file
  // Whether page.png is written.
  bool page;
  const char* file;    // named in the message
  const char* reason;  // part of the message
};

// The smallest sound skeleton that needs a region, for rows where the fault lies in the atlas or
// the page.
const char* kOneBone = R"({ "bones": [ { "name": "root" } ], "slots": [ { "name": "s", "bone": "root", "attachment": "box" } ],
  "skins": { "default": { "s": { "box": { "width": 4, "height": 4 } } } } })";
// A sound atlas to match kOneBone; its 8x8 page is the size of the picture the test writes.
const char* kOneRegion = "page.png\nsize: 8,8\nbox\n  xy: 0, 0\n  size: 4, 4\n";

// Each row spoils one thing, so the reason is not in doubt. Parents must be listed before their
// children, which is why parent_after_child fails. A region absent from the atlas is reported
// against the skeleton that asks for it, and a missing page picture against the atlas that names
// it. In atlas_region_outside, 6 + 4 = 10 runs past the 8 pixel page.
const BadCase kBad[] = {
    {"missing_json", nullptr, kOneRegion, true, "bad.json", "not found"},
    {"not_json", "{ \"bones\": [ ", kOneRegion, true, "bad.json", "JSON"},
    {"top_level_array", "[1, 2]", kOneRegion, true, "bad.json", "object"},
    {"no_bones", "{ \"bones\": [] }", kOneRegion, true, "bad.json", "no bones"},
    {"unknown_parent", R"({ "bones": [ { "name": "root" }, { "name": "leg", "parent": "hip" } ] })", kOneRegion, true,
     "bad.json", "unknown bone parent 'hip'"},
    {"parent_after_child", R"({ "bones": [ { "name": "leg", "parent": "root" }, { "name": "root" } ] })", kOneRegion,
     true, "bad.json", "unknown bone parent"},
    {"slot_unknown_bone", R"({ "bones": [ { "name": "root" } ], "slots": [ { "name": "s", "bone": "arm" } ] })",
     kOneRegion, true, "bad.json", "unknown bone 'arm'"},
    {"wrong_type", R"({ "bones": [ { "name": "root", "x": "left" } ] })", kOneRegion, true, "bad.json", "'x'"},
    {"animation_unknown_bone",
     R"({ "bones": [ { "name": "root" } ], "animations": { "a": { "bones": { "tail": { "rotate": [] } } } } })",
     kOneRegion, true, "bad.json", "unknown bone 'tail'"},
    {"region_missing", kOneBone, "page.png\nsize: 8,8\nother\n  xy: 0, 0\n  size: 4, 4\n", true, "bad.json",
     "region 'box' missing from the atlas"},
    {"missing_atlas", kOneBone, nullptr, true, "bad.atlas", "not found"},
    {"atlas_bad_number", kOneBone, "page.png\nbox\n  xy: 0, zero\n  size: 4, 4\n", true, "bad.atlas", "xy"},
    {"atlas_region_outside", kOneBone, "page.png\nsize: 8,8\nbox\n  xy: 6, 6\n  size: 4, 4\n", true, "bad.atlas",
     "outside"},
    {"atlas_empty", kOneBone, "\n\n", true, "bad.atlas", "no page"},
    {"page_picture_missing", kOneBone, kOneRegion, false, "bad.atlas", "page.png"},
};

class BadSkeleton : public DrawSkeleton, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadSkeleton, CreationReturnsNullWithOneMessageNamingTheFile) {
  const BadCase& c = GetParam();
  if (c.json) writeText("bad/bad.json", c.json);
  if (c.atlas) writeText("bad/bad.atlas", c.atlas);
  if (c.page) writePicture("bad/page.png", solid(8, 8, kRed));
  // Cleared after the files are written, so only messages from the creation count.
  clearLoggedMessages();
  EXPECT_EQ(SkeletonNode::createWithFile("bad/bad.json", "bad/bad.atlas", 1), nullptr);
  const auto& messages = loggedMessages();
  // Counts messages that hold both the file name and the reason; the two spread over separate
  // messages do not count.
  int naming = 0;
  for (const std::string& m : messages)
    if (m.find(c.file) != std::string::npos && m.find(c.reason) != std::string::npos) ++naming;
  EXPECT_EQ(naming, 1) << (messages.empty() ? "no message" : messages.back());
  EXPECT_LE(messages.size(), 2u) << "one message (and at most the texture cache's own)";
  // Malformed files are recorded as asset_missing too, not only absent ones.
  auto missing = EventLog::instance().ofType("asset_missing");
  ASSERT_FALSE(missing.empty());
}

// Uses the row's name in place of an index, so a failing case can be read from the test's name.
INSTANTIATE_TEST_SUITE_P(DrawFiles, BadSkeleton, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
