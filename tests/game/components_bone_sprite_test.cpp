// The bone-following sprite on a small rig written by the test: one bone that
// moves, turns and grows over two seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "components/SkeletonSprite.h"
#include "engine/reef.h"
#include "platform/headless/harness.h"

using namespace reef;

namespace {

// Each track runs from the setup pose at 0 s to its end value at 2 s. Halfway, at 1 s, the head is
// offset by (60, 30), turned 45 degrees and scaled 1.5 by 1.25. The uneven x and y scales let a
// test notice swapped axes.
const char* kRigJson = R"({
  "skeleton": { "width": 200, "height": 200, "images": "" },
  "bones": [ { "name": "root" },
             { "name": "head", "parent": "root", "length": 40, "x": 100, "y": 200 } ],
  "slots": [ { "name": "face", "bone": "head", "attachment": "face" } ],
  "skins": { "default": { "face": { "face": { "width": 16, "height": 16 } } } },
  "animations": {
    "move": {
      "bones": { "head": {
        "translate": [ { "time": 0, "x": 0, "y": 0 }, { "time": 2, "x": 120, "y": 60 } ],
        "rotate": [ { "time": 0, "angle": 0 }, { "time": 2, "angle": 90 } ],
        "scale": [ { "time": 0, "x": 1, "y": 1 }, { "time": 2, "x": 2, "y": 1.5 } ] } }
    }
  }
})";

// The region name has to match the "face" attachment in the rig's skin, and the page line and size
// have to match the 16 by 16 rig.png that makeRigDir writes.
const char* kRigAtlas = R"(rig.png
size: 16,16
format: RGBA8888
filter: Linear,Linear
repeat: none
face
  rotate: false
  xy: 0, 0
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1
)";

// Returns void because a fatal gtest assertion leaves the function with a plain return. A failed
// save therefore ends only this helper, and makeRigDir carries on.
void writePng(const std::string& path, int w, int h) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, Color4B{200, 40, 40, 255});
  ASSERT_TRUE(image.savePng(path)) << path;
}

std::string makeRigDir() {
  std::string dir = (std::filesystem::temp_directory_path() / "tl-rig-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs the writable buffer. On failure
  // the result is an empty path.
  if (!mkdtemp(dir.data())) return {};
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything loads it.
  std::ofstream(dir + "/rig.json") << kRigJson;
  std::ofstream(dir + "/rig.atlas") << kRigAtlas;
  writePng(dir + "/rig.png", 16, 16);
  writePng(dir + "/foam.png", 30, 20);
  return dir;
}

struct RigStage {
  // Must stay declared above the harness: members are initialised in declaration order, and the
  // harness options read this path.
  std::string dir = makeRigDir();
  headless::Harness h{[this] {
    headless::Options o;
    o.launch = false;
    o.resources = dir;
    return o;
  }()};
  Layer* layer = nullptr;
  SkeletonNode* rig = nullptr;

  RigStage() {
    Scene* scene = Scene::create();
    layer = Layer::create();
    scene->addChild(layer);
    // A failed load leaves rig null. Fatal assertions cannot be used in a constructor, so each
    // test checks the pointer itself.
    rig = SkeletonNode::createWithFile("rig.json", "rig.atlas", 1.0f);
    if (rig) {
      rig->setPosition(Vec2(300, 100));
      layer->addChild(rig);
    }
    Director::instance().runWithScene(scene);
    h.step();
  }
  ~RigStage() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

TEST(BoneSprite, FollowsTheBoneOfTheCurrentFrameWithItsOffset) {
  RigStage s;
  ASSERT_NE(s.rig, nullptr);
  ASSERT_TRUE(s.rig->setAnimation(1, "move", true));
  SkeletonSprite* foam = SkeletonSprite::create("foam.png", s.rig);
  ASSERT_NE(foam, nullptr);
  EXPECT_EQ(foam->getParent(), s.rig);
  // The offset is added to the bone's position: a bone at (100, 200) puts the sprite at (100, 85).
  // The sprite is a child of the rig, so the rig's own (300, 100) does not enter the sums.
  foam->AttachBone("head", 0, -115);
  EXPECT_EQ(foam->boneName, "head");
  Bone* head = s.rig->findBone("head");
  ASSERT_NE(head, nullptr);

  float firstX = 0;
  for (int i = 0; i < 90; ++i) {
    s.h.step();
    if (i == 0) firstX = head->worldX;
    // Same frame's values: a sprite updated before the skeleton would lag.
    ASSERT_NEAR(foam->getPositionX(), head->worldX, 1e-3) << "frame " << i;
    ASSERT_NEAR(foam->getPositionY(), head->worldY - 115, 1e-3) << "frame " << i;
    // The sprite turns with the opposite sign to the bone, so a bone at 45 degrees means a sprite
    // at -45.
    ASSERT_NEAR(foam->getRotation(), -head->rotation, 1e-3) << "frame " << i;
    ASSERT_NEAR(foam->getScaleX(), head->worldScaleX, 1e-4) << "frame " << i;
    ASSERT_NEAR(foam->getScaleY(), head->worldScaleY, 1e-4) << "frame " << i;
  }
  EXPECT_GT(head->worldX - firstX, 30) << "the rig must really move for this test to mean anything";
  EXPECT_LT(foam->getRotation(), -20);
}

struct SwitchCase {
  bool position, rotation, scale;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// SwitchCase.
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << "position " << c.position << ", rotation " << c.rotation << ", scale " << c.scale;
}

class BoneSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(BoneSwitches, ASwitchedOffPropertyKeepsItsOwnValue) {
  const SwitchCase c = GetParam();
  RigStage s;
  ASSERT_NE(s.rig, nullptr);
  s.rig->setAnimation(1, "move", true);
  SkeletonSprite* foam = SkeletonSprite::create("foam.png", s.rig);
  ASSERT_NE(foam, nullptr);
  // These starting values are far from what the bone gives after about 1 s, which is position
  // (170, 115), rotation -45 and scale 1.5 by 1.25. A property that wrongly follows, or wrongly
  // stays put, cannot pass by chance.
  foam->setPosition(Vec2(5, 6));
  foam->setRotation(33);
  foam->setScale(0.5f);
  foam->AttachBone("head", 10, -115);
  // The switches are set after attaching, so the else branches below also require that AttachBone
  // by itself leaves a switched-off property alone.
  foam->CanUpdatePosition(c.position);
  foam->CanUpdateRotation(c.rotation);
  foam->CanUpdateScaling(c.scale);
  s.h.advance(1.0);
  Bone* head = s.rig->findBone("head");
  if (c.position) {
    EXPECT_NEAR(foam->getPositionX(), head->worldX + 10, 1e-3);
    EXPECT_NEAR(foam->getPositionY(), head->worldY - 115, 1e-3);
  } else {
    EXPECT_EQ(foam->getPosition(), Vec2(5, 6));
  }
  if (c.rotation)
    EXPECT_NEAR(foam->getRotation(), -head->rotation, 1e-3);
  else
    EXPECT_FLOAT_EQ(foam->getRotation(), 33);
  if (c.scale) {
    EXPECT_NEAR(foam->getScaleX(), head->worldScaleX, 1e-4);
    EXPECT_NEAR(foam->getScaleY(), head->worldScaleY, 1e-4);
  } else {
    EXPECT_FLOAT_EQ(foam->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(foam->getScaleY(), 0.5f);
  }
}

// Each property is switched off alone, which exposes a switch wired to the wrong property, and
// then all three together. The case with everything on is covered by the test above.
INSTANTIATE_TEST_SUITE_P(Components, BoneSwitches,
                         ::testing::Values(SwitchCase{false, true, true}, SwitchCase{true, false, true},
                                           SwitchCase{true, true, false}, SwitchCase{false, false, false}),
                         [](const auto& info) {
                           const SwitchCase& c = info.param;
                           return std::string(c.position ? "Pos" : "NoPos") + (c.rotation ? "Rot" : "NoRot") +
                                  (c.scale ? "Scale" : "NoScale");
                         });

TEST(BoneSprite, BadInputIsReportedAndHarmless) {
  RigStage s;
  ASSERT_NE(s.rig, nullptr);
  s.rig->setAnimation(1, "move", true);
  // Drops whatever loading the rig logged, so the messages found below come from the calls in this
  // test.
  clearLoggedMessages();
  // A successful create adds the sprite to the rig by itself, so an unchanged count shows that the
  // failed ones left no child behind.
  const size_t children = s.rig->getChildrenCount();

  EXPECT_EQ(SkeletonSprite::create("", s.rig), nullptr);
  EXPECT_EQ(SkeletonSprite::create("no-such-picture.png", s.rig), nullptr);
  EXPECT_EQ(s.rig->getChildrenCount(), children);
  const auto& messages = loggedMessages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Invalid filename for sprite"), messages.end());

  SkeletonSprite* foam = SkeletonSprite::create("foam.png", s.rig);
  ASSERT_NE(foam, nullptr);
  foam->setPosition(Vec2(7, 8));
  foam->AttachBone("no_such_bone", 0, -115);
  EXPECT_TRUE(foam->boneName.empty());
  EXPECT_EQ(foam->bone, nullptr);
  const auto& after = loggedMessages();
  EXPECT_NE(std::find(after.begin(), after.end(), "Argument must be non-NULL, Can not find Bone"), after.end());
  // The animation is playing during this time, so a sprite that had been attached after all would
  // leave (7, 8).
  s.h.advance(0.5);
  EXPECT_EQ(foam->getPosition(), Vec2(7, 8));
  EXPECT_FLOAT_EQ(foam->getScaleX(), 1.0f);
}
