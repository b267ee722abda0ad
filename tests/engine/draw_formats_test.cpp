// The file formats behind skeletons and particles, read without a scene:
// atlas pages and regions in the older and newer layouts, skin layouts,
// keyframe curves and the particle description defaults.
#include "draw_fixtures.h"
#include "engine/data/atlas.h"
#include "engine/data/particle_description.h"
#include "engine/data/skeleton_data.h"

using namespace reef;

namespace {

// The first page uses the older keys, where xy, size, orig and offset are separate lines under
// each region. The second uses bounds and offsets, each packing four numbers. The blank line ends
// the first page, so tail and fin must land on page 1 and not on page 0.
TEST(DrawAtlasText, PagesAndRegionsInBothLayouts) {
  const char* text = R"(
one.png
size: 128,64
format: RGBA8888
filter: Linear,Linear
repeat: none
hair
  rotate: false
  xy: 2, 4
  size: 30, 20
  orig: 40, 24
  offset: 3, 1
  index: -1
eye
  rotate: true
  xy: 40, 0
  size: 10, 20

two.png
size: 64,64
pma: false
tail
bounds: 1, 2, 30, 40
offsets: 5, 6, 40, 50
rotate: 90
fin
bounds: 40, 0, 8, 8
)";
  Atlas atlas;
  std::string error;
  ASSERT_TRUE(parseAtlas(text, atlas, &error)) << error;
  ASSERT_EQ(atlas.pages.size(), 2u);
  EXPECT_EQ(atlas.pages[0].name, "one.png");
  EXPECT_EQ(atlas.pages[1].width, 64);
  ASSERT_EQ(atlas.regions.size(), 4u);
  // findRegion returns a signed index, and -1 for a name it does not know. Cast to size_t that
  // would index far past the end, so only names present in the text may be looked up this way.
  const AtlasRegion& hair = atlas.regions[size_t(atlas.findRegion("hair"))];
  EXPECT_EQ(hair.page, 0);
  EXPECT_EQ(hair.x, 2);
  EXPECT_EQ(hair.y, 4);
  EXPECT_EQ(hair.width, 30);
  EXPECT_EQ(hair.originalWidth, 40);
  EXPECT_EQ(hair.offsetX, 3);
  EXPECT_FALSE(hair.rotate);
  const AtlasRegion& eye = atlas.regions[size_t(atlas.findRegion("eye"))];
  EXPECT_TRUE(eye.rotate);
  EXPECT_EQ(eye.originalWidth, 10) << "orig defaults to the size";
  const AtlasRegion& tail = atlas.regions[size_t(atlas.findRegion("tail"))];
  EXPECT_EQ(tail.page, 1);
  EXPECT_EQ(tail.x, 1);
  // bounds reads as x, y, width, height and offsets as offset x, offset y, original width,
  // original height, so the last number of 1, 2, 30, 40 is the height.
  EXPECT_EQ(tail.height, 40);
  EXPECT_EQ(tail.offsetY, 6);
  EXPECT_EQ(tail.originalHeight, 50);
  // The newer layout writes an angle, and 90 sets the same flag as the older rotate: true.
  EXPECT_TRUE(tail.rotate);
  EXPECT_EQ(atlas.findRegion("fin") >= 0, true);
  EXPECT_EQ(atlas.findRegion("nose"), -1);
}

// Each reason is a piece of text the error must contain, and an empty one marks input that must
// parse. In the "outside" case the region starts at x = 4 and is 8 wide, so it reaches 12 on a
// page of 8.
TEST(DrawAtlasText, MalformedTextIsRefusedWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no page"},
      {"size: 4,4\n", "does not start with a page"},
      {"p.png\nsize: wide, 4\n", "page size"},
      {"p.png\nr\n  xy: 1\n", "xy"},
      {"p.png\nr\n  size: 2, x\n", "size"},
      {"p.png\nr\n  rotate: 45\n", "rotation"},
      {"p.png\nsize: 8,8\nr\n  xy: 4, 4\n  size: 8, 2\n", "outside"},
      {"p.png\nsize: 8,8\nr\n  rotate: true\n  xy: 0, 0\n  size: 8, 2\n", ""},  // 2x8 in the page: fits
  };
  for (const Case& c : cases) {
    // Atlas and error are new for each case, so nothing left by an earlier failure can satisfy a
    // later check.
    Atlas atlas;
    std::string error;
    const bool ok = parseAtlas(c.text, atlas, &error);
    if (*c.reason) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    } else {
      EXPECT_TRUE(ok) << c.text << ": " << error;
    }
  }
}

TEST(DrawSkeletonJson, SkinsAsObjectOrArrayAndOtherAttachmentsSkipped) {
  const char* base = R"({ "bones": [ { "name": "root" } ],
    "slots": [ { "name": "s", "bone": "root", "attachment": "a" } ], "skins": %s })";
  // Both layouts describe the same default skin: one keyed by skin name, the other a list whose
  // entries carry a name and an attachments object. One set of checks below therefore serves both.
  const char* layouts[] = {
      R"({ "default": { "s": { "a": { "width": 4, "height": 2 }, "m": { "type": "mesh", "uvs": [] } } } })",
      R"([ { "name": "default", "attachments": { "s": { "a": { "width": 4, "height": 2 },
                                                       "m": { "type": "mesh" } } } } ])",
  };
  for (const char* layout : layouts) {
    char json[1024];
    // base is itself the format string, so a percent sign added to it would be read as a
    // conversion. Output beyond 1023 characters is cut off, which would make the JSON invalid.
    std::snprintf(json, sizeof json, base, layout);
    SkeletonData data;
    std::string error;
    ASSERT_TRUE(parseSkeletonJson(json, 1, data, &error)) << error;
    const SkinData* skin = data.defaultSkin();
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->slots.size(), 1u);
    EXPECT_EQ(skin->slots[0].size(), 1u) << "only region attachments are kept";
    // The attachment gives no path of its own, so its name serves as the path.
    EXPECT_EQ(skin->slots[0].at("a").path, "a");
    EXPECT_EQ(skin->slots[0].at("a").width, 4);
  }
}

TEST(DrawSkeletonJson, KeyframeCurvesAndDurations) {
  const char* json = R"({ "bones": [ { "name": "root" } ], "animations": {
    "a": { "bones": { "root": {
      "rotate": [ { "time": 0, "angle": 0, "curve": [0.5, 0, 0.5, 1] }, { "time": 2, "angle": 100 } ],
      "translate": [ { "time": 0.5, "x": 10, "y": 0 }, { "time": 0, "x": 0, "y": 0 } ],
      "scale": [ { "time": 1 } ] } } },
    "b": { "bones": { "root": { "rotate": [ { "value": 30 } ] } } } } })";
  SkeletonData data;
  std::string error;
  ASSERT_TRUE(parseSkeletonJson(json, 1, data, &error)) << error;
  const AnimationData& a = data.animations[size_t(data.findAnimation("a"))];
  // The duration is the latest key time over all the timelines: 2 from rotate, against 0.5 for
  // translate and 1 for scale.
  EXPECT_FLOAT_EQ(a.duration, 2);
  const BoneTimeline& tl = a.bones[0];
  float v = 0, unused = 0;
  // An ease-in-out curve: slow at both ends, half way at the middle.
  sampleValue(tl.rotate, 0.2f, v, unused);
  // Time 0.2 of 2 is progress 0.1. The curve turns that into about 0.015, so the angle is near
  // 1.5, where a straight line would give 10.
  EXPECT_LT(v, 5);
  sampleValue(tl.rotate, 1.0f, v, unused);
  EXPECT_NEAR(v, 50, 0.5);
  sampleValue(tl.rotate, 1.8f, v, unused);
  EXPECT_GT(v, 95);
  // Keys are put in time order; before the first and after the last they hold.
  float x = -1, y = -1;
  // The keys are listed as 0.5 then 0. Once sorted, 0.25 lies half way from x = 0 to x = 10, which
  // gives 5.
  sampleValue(tl.translate, 0.25f, x, y);
  EXPECT_FLOAT_EQ(x, 5);
  sampleValue(tl.translate, 9, x, y);
  EXPECT_FLOAT_EQ(x, 10);
  sampleValue(tl.scale, 0, x, y);
  EXPECT_FLOAT_EQ(x, 1) << "scale keys default to 1";
  const AnimationData& b = data.animations[size_t(data.findAnimation("b"))];
  // The only key has no time, which counts as 0, so the animation has no length and can still be
  // sampled.
  EXPECT_FLOAT_EQ(b.duration, 0);
  sampleValue(b.bones[0].rotate, 0, v, unused);
  EXPECT_FLOAT_EQ(v, 30) << "newer files say value";
}

TEST(DrawSkeletonJson, CurveShapes) {
  Curve linear, stepped, bezier;
  stepped.type = Curve::Type::Stepped;
  bezier.type = Curve::Type::Bezier;
  bezier.cx1 = 0.25f;
  bezier.cy1 = 0.1f;
  bezier.cx2 = 0.25f;
  bezier.cy2 = 1;
  float last = -1;
  // The bound is slightly above 1 because repeated adding of 0.05 may overshoot, and the last step
  // at about 1 has to be included.
  for (float p = 0; p <= 1.0001f; p += 0.05f) {
    EXPECT_FLOAT_EQ(linear.apply(p), p);
    // A stepped curve stays at 0 even at the end of the span, so the earlier key's value holds
    // until the next key takes over.
    EXPECT_EQ(stepped.apply(p), 0);
    float b = bezier.apply(p);
    EXPECT_GE(b, last - 1e-4) << "monotonic at " << p;
    last = b;
  }
  EXPECT_NEAR(bezier.apply(0), 0, 1e-4);
  EXPECT_NEAR(bezier.apply(1), 1, 1e-4);
}

TEST(DrawParticleFile, DefaultsAndRate) {
  ParticleDescription d;
  readParticleDescription(ValueMap{}, d);
  EXPECT_EQ(d.maxParticles, 0);
  EXPECT_FLOAT_EQ(d.duration, -1);
  EXPECT_FLOAT_EQ(d.endSize, -1);
  // The rate is maxParticles over lifespan, so a lifespan of 0 has to be caught before the
  // division.
  EXPECT_FLOAT_EQ(d.emissionRate(), 0) << "no life: no emission";
  EXPECT_FALSE(d.additive());
  ValueMap m;
  m["maxParticles"] = Value(50);
  m["particleLifespan"] = Value(2.5);
  m["emitterType"] = Value(1);
  m["blendFuncDestination"] = Value(1);
  m["textureFileName"] = Value("star.png");
  m["startColorVarianceAlpha"] = Value(0.25);
  readParticleDescription(m, d);
  // 50 particles over 2.5 seconds of life make 20 a second.
  EXPECT_FLOAT_EQ(d.emissionRate(), 20);
  EXPECT_EQ(d.mode, ParticleDescription::Mode::Radius);
  // A destination factor of 1 is enough here, as no source factor was given.
  EXPECT_TRUE(d.additive());
  EXPECT_EQ(d.textureFileName, "star.png");
  EXPECT_FLOAT_EQ(d.startColorVar.a, 0.25f);
  m["maxParticles"] = Value(-3);
  readParticleDescription(m, d);
  EXPECT_EQ(d.maxParticles, 0) << "a negative count holds nothing";
}

}  // namespace
